// The image library in one include.
#pragma once

#include "imaging/DepthConvert.h"
#include "imaging/DibHeader.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/ImageOwner.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "imaging/PackedDib.h"
#include "imaging/Palette.h"
#include "imaging/Quantize.h"
#include "imaging/Resample.h"
#include "imaging/SaveRequest.h"
