#include "app/core/AppIdentity.h"
