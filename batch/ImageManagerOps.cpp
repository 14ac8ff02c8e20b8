/*
 * Takes one file from a source path to a written output and a report. PlanFile comes first and
 * fills a FileJob with the target, the save format and the source's times, which the later steps
 * rely on and do not work out again. The job then goes either to RunFileJob, which loads, changes
 * and saves in one pass, or through BuildNewImage for showing and SaveConfirmedImage for writing.
 * Sound work and JPEG rotation start from the file's own bytes, while the other operations decode
 * it with LoadPicture. Failures travel back as reports, reason texts or null pointers.
 */
#include "batch/ImageManagerOps.h"

#include <system_error>

#include "batch/OptimizeSave.h"
#include "batch/ResizeSettings.h"
#include "common/FileTypeCodes.h"
#include "common/TempFolder.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/JpegMarkers.h"
#include "photo/ImageDocumentModel.h"
#include "photo/JpegLossless.h"
#include "platform/profile/Profile.h"

namespace batch {

namespace {

// Leaves `to` empty, so a caller that wants the target shown beside a failure must fill it in, as
// RunSound does.
FileReport Failed(std::string status, std::string detail = {}) {
    FileReport r = Report(FileOutcome::Failed, std::move(status));
    r.detail = std::move(detail);
    return r;
}

FileReport Written(const std::string& target) { return Report(FileOutcome::Done, kTextOk, target); }

// Must agree with MakeTransformedImageCopy, which shows the same choices on screen: a left turn is
// 270 degrees here. A value outside the enum becomes a half turn, whereas the other method returns
// null for it.
photo::JpegTransform TransformOfChoice(int choice) {
    switch (choice) {
    case kFlipVertical: return photo::JpegTransform::FlipVertical;
    case kMirror: return photo::JpegTransform::FlipHorizontal;
    case kRotateRight: return photo::JpegTransform::Rotate90;
    case kRotateLeft: return photo::JpegTransform::Rotate270;
    default: return photo::JpegTransform::Rotate180;
    }
}

// The lossless turn of a JPEG: every marker copied, progressive when the source is, the edge
// blocks a turn cannot move dropped when "Trim edges" is ticked.
FileReport RotateJpegLossless(const FileJob& job) {
    // The header is read ahead of the transform because the output's progressive flag is taken
    // from it.
    img::JpegHeaderInfo info;
    if (!img::ReadJpegHeaderInfo(job.source, info)) return Failed(kTextErrorReading);
    photo::LosslessJpegOptions o;
    o.transform = TransformOfChoice(job.settings.rotateChoice);
    o.markers = photo::JpegMarkerCopy::All;
    o.trim = job.settings.trimEdges != 0;
    o.progressive = info.progressive;
    const FileTimes& times = job.times;
    if (!photo::TransformJpegLossless(job.source, job.target, o)) return Failed(kTextError);
    // The result is ignored: a picture that was written still counts as done when its times cannot
    // be set.
    ApplyFileTimes(job.target, times);
    return Written(job.target);
}

// The Change Format and Optimize settings for one picture: the choices of the dialog, then
// what the picture brings (interlacing, transparency, matte).
OptimizeSettings SettingsForPicture(const OptimizeSettings& chosen, photo::ImageDocumentModel& doc) {
    // TakePictureProperties takes the choices in profile form, so they are written to a local
    // profile before the call. The merged result goes into a copy, leaving the job's own settings
    // as they were for this picture.
    plat::Profile stored;
    chosen.SaveSettings(stored);
    OptimizeSettings s = chosen;
    const img::ImageDocValues& v = doc.Values();
    s.TakePictureProperties(stored, v.fileTypeCode, v.interlaced != 0, doc.Image().HasMask(), v.transparentColor);
    return s;
}

std::string SaveOptimized(const FileJob& job, img::CDibImage& image, const OptimizeSettings& s,
                          const std::filesystem::path& target) {
    img::LogPalette palette{};
    std::string why;
    // Two failures can occur: the encoder's reason lands in `why` through the lambda, while
    // `failed` covers the temporary and the replacement. The encoder's text is preferred as the
    // more exact one; if encoding worked but the replacement did not, `why` is empty and `failed`
    // is returned.
    const std::string failed = WriteThroughTemporary(target, [&](const std::filesystem::path& temp) {
        why = SaveWithOptimizeSettings(image, temp, s, job.custom, palette);
        return why.empty();
    });
    return why.empty() ? failed : why;
}

FileReport RunSound(const FileJob& job) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(job.source, bytes).empty()) return Failed(kTextErrorReading);
    // This test must match the one in PlanFile that picks the candidate. With processMode 1 and
    // saveAll set, both choose extraction, so the target ends in ".wav"; if they disagreed, JPEG
    // bytes could land in a sound file or a wave in a picture.
    const bool extract = job.settings.processMode == 0 || job.settings.saveAll;
    if (extract) {
        std::vector<uint8_t> wave;
        // PlanFile has scanned the file already but kept no bytes. The outcome is tested again
        // because the file may have changed since then.
        const SoundScan scan = ReadJpegSound(bytes, &wave);
        if (scan == SoundScan::Damaged) return Failed(kTextErrorReading);
        if (scan == SoundScan::NoSound) return Failed(kTextNoSound);
        // The sound file is new: it carries the time of its making.
        const std::string why = WriteBytesAtomically(job.target, wave);
        if (!why.empty()) {
            FileReport r = Failed(kTextErrorOpening, why);
            r.to = job.target;
            return r;
        }
        return Written(job.target);
    }
    if (ReadJpegSound(bytes, nullptr) != SoundScan::Found) return Failed(kTextNoSound);
    const std::string filtered = RemoveJpegSound(bytes);
    // An empty result is RemoveJpegSound's sign of a damaged JPEG; writing it would replace the
    // target with an empty file.
    if (filtered.empty()) return Failed(kTextError);
    const FileTimes& times = job.times;
    const std::string why =
        WriteBytesAtomically(job.target, std::span(reinterpret_cast<const uint8_t*>(filtered.data()), filtered.size()));
    if (!why.empty()) return Failed(kTextError, why);
    ApplyFileTimes(job.target, times);
    return Written(job.target);
}

FileReport SaveResult(const FileJob& job, img::CDibImage& image) {
    const std::string why = SavePictureToTarget(job, image);
    return why.empty() ? Written(job.target) : Failed(kTextError, why);
}

bool ResampleTo(img::CDibImage& image, int64_t width, int64_t height, uint32_t flags) {
    // The size is tested while it is still 64 bits wide, and && keeps the narrowing to int from
    // running for a size that IsUsable turns down.
    const TargetSize size{width, height};
    return size.IsUsable() && image.Resample(int(width), int(height), flags);
}

std::unique_ptr<img::CDibImage> CopyOf(const img::CDibImage& image) {
    auto copy = std::make_unique<img::CDibImage>(image, true);
    copy->owner = image.owner;
    return copy;
}

}  // namespace

FileReport Report(FileOutcome outcome, std::string status, std::string to) {
    FileReport r;
    r.outcome = outcome;
    r.status = std::move(status);
    r.to = std::move(to);
    return r;
}

// The checks of the source come before ResolveTargetPath, so that no folder is made and no
// overwrite question asked for a file that cannot be processed. Every early return leaves
// `proceed` false with the report filled in.
FilePlan PlanFile(const std::string& source, const ImageManagerSettings& settings, const OptimizeSettings& optimize,
                  const CustomPalette& custom, ITargetFileSystem& fs, const AskOverwrite& askOverwrite) {
    FilePlan plan;
    FileJob& job = plan.job;
    job.source = source;
    job.settings = settings;
    job.optimize = optimize;
    job.custom = custom;
    // Has to stay above the switch, since the sound case reads the whole file.
    if (settings.keepFileTime) job.times = ReadFileTimes(source);
    std::string candidate = source;
    switch (settings.operation) {
    case kOpSound: {
        if (!HasJpegExtension(source)) {
            plan.report = Failed(kTextNotJpeg);
            return plan;
        }
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(source, bytes).empty()) {
            plan.report = Failed(kTextErrorReading);
            return plan;
        }
        const SoundScan scan = ReadJpegSound(bytes, nullptr);
        if (scan != SoundScan::Found) {
            plan.report = Failed(scan == SoundScan::Damaged ? kTextErrorReading : kTextNoSound);
            return plan;
        }
        // Extraction from "a.jpg" aims at "a.wav". Removal keeps the source path as the candidate,
        // so without a target folder the overwrite rule is applied to the source itself.
        if (settings.processMode == 0 || settings.saveAll) candidate = SoundCandidate(source);
        break;
    }
    // saveFormat keeps its default here, because the optimizing save works from the optimize
    // settings and does not read it.
    case kOpChangeFormat: candidate = ChangeFormatCandidate(source, optimize.formatIndex); break;
    default:
        // Rotate, Resize, Fix and Export write the source's own format, so the candidate stays the
        // source path and a format that cannot be saved ends the plan here.
        job.saveFormat = GetSaveFormatForPath(source);
        if (job.saveFormat == kSaveFormatUnsavable) {
            plan.report = Failed(kTextInvalidFormat);
            return plan;
        }
        break;
    }
    const TargetDecision d = ResolveTargetPath(candidate, settings, fs, askOverwrite);
    switch (d.kind) {
    case TargetKind::Fail: plan.report = Failed(kTextError, d.text); return plan;
    case TargetKind::GiveUp: plan.report = Report(FileOutcome::GivenUp, d.text); return plan;
    case TargetKind::Write: break;
    }
    job.target = d.path;
    plan.shown = d.text;
    plan.proceed = true;
    return plan;
}

FileReport RunFileJob(const FileJob& job) {
    const ImageManagerSettings& s = job.settings;
    if (s.operation == kOpSound) return RunSound(job);
    // Both of these returns come before the picture is loaded; a JPEG turned losslessly is not
    // decoded and encoded again. Rotations of other formats go on to the switch.
    if (s.operation == kOpRotate && job.saveFormat == img::kSaveJpeg) return RotateJpegLossless(job);

    std::string why;
    auto doc = LoadPicture(job.source, &why);
    if (!doc) return Failed(kTextErrorOpening, why);
    // Refers into the document, so `doc` has to outlive every use of `image` below.
    img::CDibImage& image = doc->Image();
    switch (s.operation) {
    case kOpChangeFormat: {
        const OptimizeSettings o = SettingsForPicture(job.optimize, *doc);
        why = SaveOptimized(job, image, o, job.target);
        if (!why.empty()) return Failed(kTextError, why);
        ApplyFileTimes(job.target, job.times);
        return Written(job.target);
    }
    case kOpRotate: {
        auto turned = MakeTransformedImageCopy(s.rotateChoice, image);
        if (!turned) return Failed(kTextError);
        // The turned picture is a separate object on which MakeTransformedImageCopy sets only the
        // owner itself, so the bit count for saving is handed over here.
        turned->saveBitCount = image.saveBitCount;
        return SaveResult(job, *turned);
    }
    case kOpResize: {
        const TargetSize size =
            ComputeTargetSize(s.resize, image.GetWidth(), image.GetHeight(), s.resize.proportionMode);
        // The status is left empty and the text goes into `state`, so the message appears in the
        // status line and not in the file's row. The outcome is still Failed and is counted as
        // such.
        if (size.width == 0 || size.height == 0 || !size.IsUsable()) {
            FileReport r = Failed({});
            r.state = kTextInvalidSettings;
            return r;
        }
        if (!image.Resample(int(size.width), int(size.height), s.resize.ResampleFlags())) return Failed(kTextError);
        return SaveResult(job, image);
    }
    case kOpFix: {
        // A picture with nothing to stretch (one colour) is saved as it is.
        doc->AutoLevels();
        FileReport r = SaveResult(job, doc->Image());
        // On success "OK" moves from the row to the status line; a failed save keeps its status
        // and detail.
        if (r.outcome == FileOutcome::Done) {
            r.state = kTextOk;
            r.status.clear();
        }
        return r;
    }
    case kOpExport: {
        // With exportSize 3 the square is 640 pixels, so a 4000 x 3000 picture is planned as 640 x
        // 480 and shrunk with the triangle filter.
        const ExportPlan p = PlanPhotoExport(s.exportSize, image.GetWidth(), image.GetHeight());
        if (!ResampleTo(image, p.width, p.height, p.flags)) return Failed(kTextError);
        return SaveResult(job, image);
    }
    default: return Failed(kTextError);
    }
}

std::string SavePictureToTarget(const FileJob& job, img::CDibImage& image) {
    const FileTimes& times = job.times;
    const std::string why = WriteThroughTemporary(
        job.target, [&](const std::filesystem::path& temp) { return image.SaveAs(temp, job.saveFormat); });
    // The times are set only after the temporary has taken the target's place; set earlier, they
    // would go to the file about to be replaced.
    if (why.empty()) ApplyFileTimes(job.target, times);
    return why;
}

std::unique_ptr<photo::ImageDocumentModel> LoadPicture(const std::string& path, std::string* why) {
    auto doc = std::make_unique<photo::ImageDocumentModel>();
    // The file type passed to Open is derived from the path, so a caller's temporary file needs
    // the right extension.
    if (!doc->Open(path, uint16_t(orv::FileTypeOf(path))) || !doc->HasPicture()) {
        if (why) *why = "Cannot read the picture " + path;
        return nullptr;
    }
    // A picture read only in part (a cut or damaged file) is not worked on: its copy would
    // hold the grey rest as if it were the picture.
    if (doc->LastLoadResult() != img::DecodeResult::Ok) {
        if (why) *why = img::PartialLoadText(doc->LastLoadResult());
        return nullptr;
    }
    return doc;
}

std::unique_ptr<img::CDibImage> MakeTransformedImageCopy(int choice, const img::CDibImage& image) {
    std::unique_ptr<img::CDibImage> result;
    // The turns read the picture only; they take a non-const object for their shared code.
    auto& source = const_cast<img::CDibImage&>(image);
    // Flips work in place and therefore run on a copy, while the turns hand back a new picture.
    // The source keeps its pixels either way.
    switch (choice) {
    case kFlipVertical:
    case kMirror: {
        result = CopyOf(image);
        const bool ok = choice == kFlipVertical ? result->FlipVertical() : result->FlipHorizontal();
        if (!ok) return nullptr;
        break;
    }
    case kRotateRight: result = source.RotateRight(true).image; break;
    case kRotateLeft: result = source.RotateLeft(true).image; break;
    case kRotate180: result = source.Rotate180(true).image; break;
    default: return nullptr;
    }
    if (result) result->owner = image.owner;
    return result;
}

std::unique_ptr<img::CDibImage> MakeCheckerboardComposite(const img::CDibImage& image) {
    auto board = std::make_unique<img::CDibImage>();
    if (image.GetWidth() < 1 || image.GetHeight() < 1 || !board->Create(image.GetWidth(), image.GetHeight(), 24))
        return nullptr;
    // The board is painted before the picture is copied over it, since the pixels the mask holds
    // back must already show the pattern.
    board->FillCheckerboard();
    auto& source = const_cast<img::CDibImage&>(image);  // read only
    source.CopyPixelsTo(*board, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);
    return board;
}

// Resize and Export resample a copy, unlike RunFileJob, which resamples the loaded picture in
// place: here the original is still needed for the comparison and for SaveConfirmedImage. Sound
// and Fix have no picture to build and give null.
std::unique_ptr<img::CDibImage> BuildNewImage(const FileJob& job, img::CDibImage& original) {
    const ImageManagerSettings& s = job.settings;
    switch (s.operation) {
    case kOpRotate: return MakeTransformedImageCopy(s.rotateChoice, original);
    case kOpResize: {
        auto copy = CopyOf(original);
        if (!ResampleTo(*copy, TargetWidthFor(s.resize, original.GetWidth()),
                        TargetHeightFor(s.resize, original.GetHeight()), s.resize.ResampleFlags()))
            return nullptr;
        return copy;
    }
    case kOpExport: {
        auto copy = CopyOf(original);
        const ExportPlan p = PlanPhotoExport(s.exportSize, original.GetWidth(), original.GetHeight());
        if (!ResampleTo(*copy, p.width, p.height, p.flags)) return nullptr;
        return copy;
    }
    case kOpChangeFormat: {
        // The picture as the target format gives it back: saved to a private temporary and read.
        const std::filesystem::path temp =
            orv::MakeTempFile("preview-", ChangeFormatExtension(job.source, job.optimize.formatIndex));
        if (temp.empty()) return nullptr;
        img::LogPalette palette{};
        std::unique_ptr<img::CDibImage> result;
        if (SaveWithOptimizeSettings(original, temp, job.optimize, job.custom, palette).empty()) {
            if (auto doc = LoadPicture(temp.string())) {
                // The loaded document ends with this block, so its picture is copied out. The copy
                // then gets the original's owner in place of the one from the reloaded file.
                result = CopyOf(doc->Image());
                result->owner = original.owner;
            }
        }
        std::error_code ec;
        // Reached after a failed save or load too, so the temporary does not stay behind. The
        // error_code form keeps a failed deletion from throwing and losing the result.
        std::filesystem::remove(temp, ec);
        return result;
    }
    default: return nullptr;
    }
}

// `newImage` may be null for a JPEG rotation and for Change Format, because neither of them reads
// it.
std::string SaveConfirmedImage(const FileJob& job, img::CDibImage& original, img::CDibImage* newImage) {
    const ImageManagerSettings& s = job.settings;
    if (s.operation == kOpRotate && job.saveFormat == img::kSaveJpeg) {
        const FileReport r = RotateJpegLossless(job);
        return r.outcome == FileOutcome::Done ? std::string() : r.status;
    }
    if (s.operation == kOpChangeFormat) {
        const FileTimes& times = job.times;
        // Encodes the original and not the picture read back for the preview, which has already
        // been through the target format once and would lose quality again in a lossy one.
        const std::string why = SaveOptimized(job, original, job.optimize, job.target);
        if (why.empty()) ApplyFileTimes(job.target, times);
        return why;
    }
    if (!newImage) return "Nothing to save";
    newImage->saveBitCount = original.saveBitCount;
    newImage->owner = original.owner;
    return SavePictureToTarget(job, *newImage);
}

// Takes the codes of ConfirmResult only: 98 means a failed save here but a cancelled run in
// FixResult. Skip and cancel are reported as Failed, so one skipped file raises the run's failure
// count to 1 and keeps ClosesDialog false. An unlisted code gives a Done report with an empty
// status.
FileReport ReportConfirmResult(int code, const std::string& savedPath) {
    switch (code) {
    case kConfirmSaved: {
        FileReport r = Written(savedPath);
        r.state = kTextOk;
        return r;
    }
    case kConfirmFailed: return Failed(kTextError);
    case kConfirmCancel: {
        FileReport r = Failed(kTextCancel);
        r.stopRun = true;
        return r;
    }
    case kConfirmSkip: return Failed(kTextSkip);
    default: return Report(FileOutcome::Done, {});
    }
}

}  // namespace batch
