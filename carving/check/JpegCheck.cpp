#include "carving/check/JpegCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

#include "carving/check/JpegEntropyScan.h"
#include "carving/check/JpegSegments.h"
#include "engine/content/CheckMemory.h"

namespace {

constexpr const char* kJpeg = "JPEG";
// The most libjpeg may hold; an image whose coefficients it would keep whole
// (progressive, or scans of one component each) and which need more than the
// coefficients' share is not checked rather than the memory spent.
constexpr long kMostMemory = static_cast<long>(CheckedBytes::kMostMemory);
constexpr std::uint64_t kDecoderBytes = std::uint64_t{16} << 20;
// What a decode that keeps no coefficients holds: its tables, one MCU's
// blocks and a few rows at an eighth of the width.
constexpr std::uint64_t kSequentialBytes = std::uint64_t{256} << 10;
constexpr std::uint64_t kMostCoefficientBytes = CheckedBytes::kMostMemory - kDecoderBytes;
// The work of decoding one 8x8 block of one scan (64 coefficients at most).
constexpr std::uint64_t kBlockWork = 32;

// kNeedsMemory: the decode would hold more than a check may.
enum class Stop : int { kNone, kCorrupt, kCannotCheck, kNeedsMemory };

struct CheckSource {
    jpeg_source_mgr pub;
    CheckedBytes* bytes;
    std::int64_t next;  // the file offset of the byte after the buffer
    bool ended;         // the file ended before the image did
};

struct CheckErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    Stop stop;
    bool heightInDnl;
};

[[noreturn]] void Leave(j_common_ptr info, Stop stop) {
    auto* errors = reinterpret_cast<CheckErrors*>(info->err);
    errors->stop = stop;
    std::longjmp(errors->jump, 1);
}

bool IsCorruptWarning(int code) {
    switch (code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_TOO_MUCH_DATA: return true;
        default: return false;
    }
}

// Errors that say the decoder cannot take the image (a process or precision
// it was built without), not that the bytes are wrong.
bool IsBeyondTheDecoder(int code) {
    switch (code) {
        case JERR_ARITH_NOTIMPL:
        case JERR_BAD_PRECISION:
        case JERR_CCIR601_NOTIMPL:
        case JERR_IMAGE_TOO_BIG:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED:
        case JERR_WIDTH_OVERFLOW: return true;
        default: return false;
    }
}

// A frame of height zero takes its height from a DNL marker after the first
// scan, which libjpeg cannot read.
bool IsHeightInDnl(j_common_ptr info) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    return info->err->msg_code == JERR_EMPTY_IMAGE && info->is_decompressor && d->image_height == 0 &&
           d->image_width > 0 && d->num_components > 0;
}

[[noreturn]] void OnError(j_common_ptr info) {
    if (IsHeightInDnl(info)) {
        reinterpret_cast<CheckErrors*>(info->err)->heightInDnl = true;
        Leave(info, Stop::kCannotCheck);
    }
    // Past the memory libjpeg may hold: it would want a file to spill to.
    const int code = info->err->msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) Leave(info, Stop::kNeedsMemory);
    Leave(info, IsBeyondTheDecoder(code) ? Stop::kCannotCheck : Stop::kCorrupt);
}

// A warning of corrupt data ends the decode there: the file is broken.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && IsCorruptWarning(info->err->msg_code)) Leave(info, Stop::kCorrupt);
}

void OnOutput(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The bytes libjpeg is given at once: fewer than its Huffman decoder's fast
// path asks for (512 a block), so every code is read by its careful path,
// which warns of a code longer than 16 bits where the fast one reads a zero.
constexpr std::size_t kInputBytes = 256;

boolean FillInput(j_decompress_ptr info) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    auto* source = reinterpret_cast<CheckSource*>(info->src);
    const auto chunk = source->bytes->Chunk(source->next, kInputBytes);
    if (chunk.empty()) {
        source->ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        source->pub.next_input_byte = kEnd;
        source->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    source->pub.next_input_byte = chunk.data();
    source->pub.bytes_in_buffer = chunk.size();
    source->next += static_cast<std::int64_t>(chunk.size());
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<CheckSource*>(info->src);
    if (count <= 0) return;
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += skip;
        source->pub.bytes_in_buffer -= skip;
        return;
    }
    source->next += static_cast<std::int64_t>(skip - source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
}

// libjpeg's progress calls: the place where a stop ends a long decode, and
// where the blocks of a decode that keeps every coefficient are counted as
// work (a progressive scan may code thousands of blocks in a bit, so its
// work is not bounded by the file's size).
struct CheckProgress {
    jpeg_progress_mgr pub;
    CheckedBytes* bytes;
    bool countBlocks;
};

// The blocks of one row of the current scan's MCUs (libjpeg calls the
// progress once before each).
std::uint64_t BlocksPerRow(const jpeg_decompress_struct* info) {
    std::uint64_t blocks = std::uint64_t{info->MCUs_per_row} * static_cast<std::uint64_t>(info->blocks_in_MCU);
    if (info->comps_in_scan == 1 && info->cur_comp_info[0] != nullptr)
        blocks *= static_cast<std::uint64_t>(info->cur_comp_info[0]->v_samp_factor);
    return blocks;
}

void OnProgress(j_common_ptr info) {
    auto* progress = reinterpret_cast<CheckProgress*>(info->progress);
    if (progress->bytes->Stopped()) Leave(info, Stop::kCannotCheck);
    if (progress->countBlocks &&
        !progress->bytes->Spend(BlocksPerRow(reinterpret_cast<j_decompress_ptr>(info)) * kBlockWork))
        Leave(info, Stop::kCannotCheck);
}

// Whether libjpeg keeps the whole image's coefficients (a progressive image,
// or a sequential one whose components come in scans of their own), and the
// bytes they take.
bool KeepsCoefficients(const jpeg_decompress_struct* info) {
    return info->progressive_mode || info->comps_in_scan < info->num_components;
}
std::uint64_t CoefficientBytes(const jpeg_decompress_struct* info) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& comp = info->comp_info[c];
        const auto h = static_cast<std::uint64_t>(std::max(comp.h_samp_factor, 1));
        const auto v = static_cast<std::uint64_t>(std::max(comp.v_samp_factor, 1));
        const std::uint64_t across = (std::uint64_t{comp.width_in_blocks} + h - 1) / h * h;
        const std::uint64_t down = (std::uint64_t{comp.height_in_blocks} + v - 1) / v * v;
        bytes += across * down * sizeof(JBLOCK);
    }
    return bytes;
}

// Reads the header up to the first scan. Each function that calls into
// libjpeg sets its own return point; their frames hold only plain data, so
// the long jumps of the error manager skip no destructor.
Stop ReadHeader(jpeg_decompress_struct* info, CheckErrors* errors) {
    if (setjmp(errors->jump) != 0) return errors->stop;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return Stop::kCannotCheck;
    return Stop::kNone;
}

// Decodes the whole image once its header is read.
Stop DecodeScans(jpeg_decompress_struct* info, CheckErrors* errors, CheckProgress* progress) {
    if (setjmp(errors->jump) != 0) return errors->stop;
    if (KeepsCoefficients(info)) {
        // Every scan is entropy-decoded into the coefficients; no picture is
        // made from them.
        progress->countBlocks = true;
        jpeg_read_coefficients(info);
        jpeg_finish_decompress(info);
        return Stop::kNone;
    }
    // One scan holds every component: each block takes bits of its own, so
    // the decode's work follows the file's size. The fastest output that
    // still reads every coded bit: an eighth of the size (the transform
    // keeps only each block's mean), no smoothing, and the grey of a colour
    // image alone (its colour components are decoded, not converted).
    info->scale_num = 1;
    info->scale_denom = 8;
    info->dct_method = JDCT_IFAST;
    info->do_fancy_upsampling = FALSE;
    info->do_block_smoothing = FALSE;
    if (info->jpeg_color_space == JCS_YCbCr) info->out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(info);
    const JDIMENSION width = info->output_width * static_cast<JDIMENSION>(info->output_components);
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, width, 1);
    while (info->output_scanline < info->output_height) jpeg_read_scanlines(info, row, 1);
    jpeg_finish_decompress(info);
    return Stop::kNone;
}

// libjpeg reading the JPEG at `start` through the checked bytes: the
// decompress object, destroyed on every path, with its source, errors and
// progress.
class JpegReader {
public:
    JpegReader(CheckedBytes& bytes, std::int64_t start) : held_(bytes.Memory()) {
        info_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = OnError;
        errors_.pub.emit_message = OnMessage;
        errors_.pub.output_message = OnOutput;
        jpeg_create_decompress(&info_);
        info_.mem->max_memory_to_use = kMostMemory;
        source_.pub.init_source = InitSource;
        source_.pub.fill_input_buffer = FillInput;
        source_.pub.skip_input_data = SkipInput;
        source_.pub.resync_to_restart = jpeg_resync_to_restart;
        source_.pub.term_source = TermSource;
        source_.bytes = &bytes;
        source_.next = start;
        info_.src = &source_.pub;
        progress_.pub.progress_monitor = OnProgress;
        progress_.bytes = &bytes;
        info_.progress = &progress_.pub;
    }
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    Stop Header() { return ReadHeader(&info_, &errors_); }
    // The memory the decode holds, counted on the check's from the header's
    // frame before the scans are read (and counted out once libjpeg has
    // freed it); false when the check may not have it (the fault is kept)
    // or the work bound is passed.
    bool TakeMemory(CheckedBytes& bytes) {
        if (!KeepsCoefficients(&info_)) return bytes.Hold(held_, kSequentialBytes);
        const std::uint64_t coefficients = CoefficientBytes(&info_);
        // More than a check may hold: the hold fails, and says so.
        if (coefficients > kMostCoefficientBytes) return bytes.Hold(held_, coefficients + kDecoderBytes);
        // libjpeg clears every block before the first scan: work as much as
        // decoding them once, so a check over its bound makes no arrays.
        if (!bytes.Spend(coefficients / sizeof(JBLOCK) * kBlockWork)) return false;
        return bytes.Hold(held_, coefficients + kDecoderBytes);
    }
    Stop Scans() { return DecodeScans(&info_, &errors_, &progress_); }
    // Drops the bytes libjpeg holds, to be read again where it is: they lie
    // in the checked bytes' window, which other reads move.
    void Reload() {
        source_.next = Offset();
        source_.pub.bytes_in_buffer = 0;
        source_.pub.next_input_byte = nullptr;
    }
    const jpeg_decompress_struct& Info() const { return info_; }
    // The offset of the next byte libjpeg reads.
    std::int64_t Offset() const { return source_.next - static_cast<std::int64_t>(source_.pub.bytes_in_buffer); }
    bool Ended() const { return source_.ended; }
    // Whether the decode stopped at a frame whose height a DNL marker gives.
    bool HeightInDnl() const { return errors_.heightInDnl; }

private:
    // First: counted out after the destructor has freed libjpeg's memory.
    CheckMemory::Counted held_;
    CheckErrors errors_{};
    CheckSource source_{};
    CheckProgress progress_{};
    jpeg_decompress_struct info_{};
};

// What the check says of a frame it leaves to libjpeg's decode, whose
// arithmetic decoder reads zeros once it meets a marker, without a word: a
// scan cut short (an end marker after it) decodes as whole.
constexpr const char* kArithmeticWhy =
    "its JPEG is arithmetic-coded, whose decoder does not tell a scan cut short from a whole one";
constexpr const char* kDnlWhy = "its JPEG's height is given in a DNL marker, which the check does not read";

ContentCheckResult NotCheckedBecause(const char* why) {
    ContentCheckResult result = NotChecked(kJpeg);
    result.notCheckedWhy = why;
    return result;
}

// The verdict of libjpeg's decode of the scans, its header read.
ContentCheckResult Decoded(CheckedBytes& bytes, JpegReader& reader, Stop stop) {
    // Memory not had: the fault kept says why.
    if (stop == Stop::kNone && !reader.TakeMemory(bytes)) return ReadFailed(bytes, kJpeg, 0);
    if (stop == Stop::kNone) stop = reader.Scans();
    if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return NotChecked(kJpeg);
    // The decoder hands its place back to the source after each whole MCU:
    // the damage lies in the MCU that starts there.
    const std::int64_t at = reader.Ended() ? bytes.Size() : reader.Offset();
    switch (stop) {
        case Stop::kNone:
            if (reader.Info().arith_code) return NotCheckedBecause(kArithmeticWhy);
            return CheckedWhole(kJpeg, at);
        case Stop::kCannotCheck: return reader.HeightInDnl() ? NotCheckedBecause(kDnlWhy) : NotChecked(kJpeg);
        case Stop::kNeedsMemory: return NotCheckedForMemory(kJpeg);
        case Stop::kCorrupt: break;
    }
    return CheckedBroken(kJpeg, std::clamp<std::int64_t>(at, 0, bytes.Size()));
}

// The scan data decoded by libjpeg from the JPEG at `start` to its
// end-of-image marker.
ContentCheckResult DecodeJpegAt(CheckedBytes& bytes, std::int64_t start) {
    JpegReader reader(bytes, start);
    const Stop stop = reader.Header();
    return Decoded(bytes, reader, stop);
}

// The header read by libjpeg, the first scan's data walked where the walk
// takes the frame (JpegEntropyScan.h): its verdict stands, but for what
// follows a scan that walks to a marker other than the end of the image,
// which the decode reads on. Frames the walk does not take are decoded.
ContentCheckResult WalkJpegAt(CheckedBytes& bytes, std::int64_t start, bool decodeTheRest) {
    JpegReader reader(bytes, start);
    const Stop stop = reader.Header();
    JpegScanWalk walk;
    if (stop == Stop::kNone) walk = WalkJpegScan(bytes, reader.Info(), reader.Offset());
    switch (walk.verdict) {
        case JpegScanWalk::Verdict::kWhole: return CheckedWhole(kJpeg, walk.at);
        case JpegScanWalk::Verdict::kBroken: return CheckedBroken(kJpeg, std::clamp<std::int64_t>(walk.at, 0, bytes.Size()));
        case JpegScanWalk::Verdict::kNotChecked: return NotChecked(kJpeg);
        case JpegScanWalk::Verdict::kScanWhole:
        case JpegScanWalk::Verdict::kNotTaken: break;
    }
    if (!decodeTheRest) return NotChecked(kJpeg);
    reader.Reload();
    return Decoded(bytes, reader, stop);
}

ContentCheckResult CheckScanData(CheckedBytes& bytes, std::int64_t start) { return WalkJpegAt(bytes, start, true); }

}  // namespace

// The header's application segments first: they lie before the scan data,
// so a segment that breaks is the first damage.
// An Exif thumbnail not checked leaves the photo not checked where it is
// whole otherwise.
ContentCheckResult CheckJpegAt(CheckedBytes& bytes, std::int64_t start) {
    std::optional<ContentCheckResult> unchecked;
    if (auto segments = CheckJpegSegments(bytes, start, true, unchecked)) return *segments;
    ContentCheckResult result = CheckScanData(bytes, start);
    if (unchecked && result.verdict == ContentVerdict::kWhole) return *unchecked;
    return result;
}

ContentCheckResult CheckJpeg(CheckedBytes& bytes) { return CheckJpegAt(bytes, 0); }

ContentCheckResult CheckJpegThumbnail(CheckedBytes& bytes) {
    std::optional<ContentCheckResult> unchecked;
    if (auto segments = CheckJpegSegments(bytes, 0, false, unchecked)) return *segments;
    return CheckScanData(bytes, 0);
}

ContentCheckResult CheckJpegByDecode(CheckedBytes& bytes) {
    std::optional<ContentCheckResult> unchecked;
    if (auto segments = CheckJpegSegments(bytes, 0, true, unchecked)) return *segments;
    ContentCheckResult result = DecodeJpegAt(bytes, 0);
    if (unchecked && result.verdict == ContentVerdict::kWhole) return *unchecked;
    return result;
}

ContentCheckResult CheckJpegByWalk(CheckedBytes& bytes) { return WalkJpegAt(bytes, 0, false); }
