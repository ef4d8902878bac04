#include "carving/check/JpegEntropyScan.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <memory>

#include "carving/check/JpegScanBits.h"
#include "carving/check/JpegSkipTable.h"

namespace {

// libjpeg's most blocks in one MCU; a scan with more is an error of its.
constexpr int kMostBlocksInMcu = 10;
// Scan data shorter than this (a thumbnail's, an icon's) is walked one code
// at a time: building the runs of codes would cost more than the walk.
constexpr std::int64_t kLeastRunBytes = 32 * 1024;

// The scan as the walk reads it: each block of an MCU with its tables, and
// the MCUs' count as libjpeg counts them.
struct ScanPlan {
    std::array<JpegSkipTable, NUM_HUFF_TBLS> dc;
    std::array<JpegSkipTable, NUM_HUFF_TBLS> ac;
    std::array<bool, NUM_HUFF_TBLS> dcBuilt{};
    std::array<bool, NUM_HUFF_TBLS> acBuilt{};
    std::array<JpegSkipTable, MAX_COMPS_IN_SCAN> starts;  // each scan component's block start
    std::array<const JpegSkipTable*, kMostBlocksInMcu> blockStart{};
    std::array<const JpegSkipTable*, kMostBlocksInMcu> blockDc{};
    std::array<const JpegSkipTable*, kMostBlocksInMcu> blockAc{};
    int blocks = 0;
    std::uint64_t mcusPerRow = 0;
    std::uint64_t mcuRows = 0;
    unsigned restartInterval = 0;
    bool runs = true;  // runs of codes looked up at once, block starts
};

std::uint64_t DivideUp(std::uint64_t value, std::uint64_t by) { return (value + by - 1) / by; }

// The standard tables libjpeg puts in for a sequential frame's first two
// DC and AC tables where the file gives none (a motion-JPEG frame): taken
// from libjpeg's own defaults, once.
struct StandardTables {
    std::array<JHUFF_TBL, 2> dc{};
    std::array<JHUFF_TBL, 2> ac{};
    bool made = false;
};

struct QuietErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void LeaveQuietly(j_common_ptr info) { std::longjmp(reinterpret_cast<QuietErrors*>(info->err)->jump, 1); }

// Its frame holds only plain data, so the long jump skips no destructor.
bool CopyDefaults(jpeg_compress_struct* info, QuietErrors* errors, StandardTables& tables) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_create_compress(info);
    info->in_color_space = JCS_YCbCr;
    info->input_components = 3;
    jpeg_set_defaults(info);
    for (std::size_t i = 0; i < 2; ++i) {
        if (info->dc_huff_tbl_ptrs[i] == nullptr || info->ac_huff_tbl_ptrs[i] == nullptr) return false;
        tables.dc[i] = *info->dc_huff_tbl_ptrs[i];
        tables.ac[i] = *info->ac_huff_tbl_ptrs[i];
    }
    return true;
}

const StandardTables& Standard() {
    static const StandardTables tables = [] {
        StandardTables made;
        QuietErrors errors{};
        jpeg_compress_struct info{};
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = LeaveQuietly;
        made.made = CopyDefaults(&info, &errors, made);
        jpeg_destroy_compress(&info);
        return made;
    }();
    return tables;
}

// The table the decode reads for slot `slot`: the file's, or libjpeg's
// standard one for the first two slots; nothing where libjpeg refuses.
const JHUFF_TBL* TableOf(const jpeg_decompress_struct& info, bool dc, int slot) {
    const JHUFF_TBL* table = dc ? info.dc_huff_tbl_ptrs[slot] : info.ac_huff_tbl_ptrs[slot];
    if (table != nullptr || slot > 1 || !Standard().made) return table;
    const auto i = static_cast<std::size_t>(slot);
    return dc ? &Standard().dc[i] : &Standard().ac[i];
}

// The frames the walk takes: those libjpeg decodes with no step but its
// entropy decode able to fail once the header is read. One sequential
// Huffman scan of 8-bit samples holding every component, each
// component's quantisation table there and its sampling a whole fraction
// of the largest (libjpeg upsamples by whole factors only).
bool TakesFrame(const jpeg_decompress_struct& info) {
    if (info.progressive_mode || info.arith_code || info.data_precision != 8) return false;
    if (info.num_components < 1 || info.num_components > MAX_COMPS_IN_SCAN ||
        info.comps_in_scan != info.num_components)
        return false;
    if (info.Ss != 0 || info.Se != DCTSIZE2 - 1 || info.Ah != 0 || info.Al != 0) return false;
    if (info.image_width == 0 || info.image_height == 0 || info.max_h_samp_factor < 1 || info.max_v_samp_factor < 1)
        return false;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        if (comp.h_samp_factor < 1 || comp.v_samp_factor < 1 || info.max_h_samp_factor % comp.h_samp_factor != 0 ||
            info.max_v_samp_factor % comp.v_samp_factor != 0)
            return false;
        if (comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS ||
            info.quant_tbl_ptrs[comp.quant_tbl_no] == nullptr)
            return false;
    }
    return true;
}

// The frame's component a scan's entry names; -1 for none.
int ComponentIndex(const jpeg_decompress_struct& info, const jpeg_component_info* comp) {
    for (int c = 0; c < info.num_components; ++c)
        if (comp == &info.comp_info[c]) return c;
    return -1;
}

// The scan's components, each once, with both their Huffman tables.
bool PlanBlocks(const jpeg_decompress_struct& info, ScanPlan& plan) {
    std::array<bool, MAX_COMPONENTS> seen{};
    for (int i = 0; i < info.comps_in_scan; ++i) {
        const jpeg_component_info* comp = info.cur_comp_info[i];
        const int index = ComponentIndex(info, comp);
        if (index < 0 || seen[static_cast<std::size_t>(index)]) return false;
        seen[static_cast<std::size_t>(index)] = true;
        const int dcTable = comp->dc_tbl_no;
        const int acTable = comp->ac_tbl_no;
        if (dcTable < 0 || dcTable >= NUM_HUFF_TBLS || acTable < 0 || acTable >= NUM_HUFF_TBLS) return false;
        const JHUFF_TBL* dc = TableOf(info, true, dcTable);
        const JHUFF_TBL* ac = TableOf(info, false, acTable);
        if (dc == nullptr || ac == nullptr) return false;
        auto& dcSkip = plan.dc[static_cast<std::size_t>(dcTable)];
        auto& acSkip = plan.ac[static_cast<std::size_t>(acTable)];
        bool& dcBuilt = plan.dcBuilt[static_cast<std::size_t>(dcTable)];
        bool& acBuilt = plan.acBuilt[static_cast<std::size_t>(acTable)];
        if ((!dcBuilt && !dcSkip.Build(*dc, true, plan.runs)) || (!acBuilt && !acSkip.Build(*ac, false, plan.runs)))
            return false;
        dcBuilt = acBuilt = true;
        // A block start's table for each pair of tables, built once.
        const JpegSkipTable* start = nullptr;
        for (int j = 0; j < i && start == nullptr; ++j)
            if (info.cur_comp_info[j]->dc_tbl_no == dcTable && info.cur_comp_info[j]->ac_tbl_no == acTable)
                start = &plan.starts[static_cast<std::size_t>(j)];
        if (start == nullptr) {
            if (plan.runs) plan.starts[static_cast<std::size_t>(i)].BuildBlockStarts(dcSkip, acSkip);
            start = &plan.starts[static_cast<std::size_t>(i)];
        }
        const int blocks = info.comps_in_scan == 1 ? 1 : comp->h_samp_factor * comp->v_samp_factor;
        for (int b = 0; b < blocks; ++b) {
            if (plan.blocks == kMostBlocksInMcu) return false;
            plan.blockStart[static_cast<std::size_t>(plan.blocks)] = start;
            plan.blockDc[static_cast<std::size_t>(plan.blocks)] = &dcSkip;
            plan.blockAc[static_cast<std::size_t>(plan.blocks)] = &acSkip;
            ++plan.blocks;
        }
    }
    return true;
}

// The MCUs as libjpeg lays them: one block each across a component's own
// blocks in a scan of one component; else the image in MCUs of the largest
// sampling.
void PlanMcus(const jpeg_decompress_struct& info, ScanPlan& plan) {
    const std::uint64_t width = info.image_width;
    const std::uint64_t height = info.image_height;
    const auto maxH = static_cast<std::uint64_t>(info.max_h_samp_factor);
    const auto maxV = static_cast<std::uint64_t>(info.max_v_samp_factor);
    if (info.comps_in_scan == 1) {
        const jpeg_component_info& comp = *info.cur_comp_info[0];
        plan.mcusPerRow = DivideUp(width * static_cast<std::uint64_t>(comp.h_samp_factor), maxH * DCTSIZE);
        plan.mcuRows = DivideUp(height * static_cast<std::uint64_t>(comp.v_samp_factor), maxV * DCTSIZE);
    } else {
        plan.mcusPerRow = DivideUp(width, maxH * DCTSIZE);
        plan.mcuRows = DivideUp(height, maxV * DCTSIZE);
    }
    plan.restartInterval = info.restart_interval;
}

// The plans of a thread's walks, one walk at a time: its tables (some
// 200 KiB) are kept for the next walk, which fills what it reads, so a
// little scan's walk neither maps nor faults them in anew.
class PlanOfThisThread {
public:
    PlanOfThisThread() {
        thread_local std::unique_ptr<ScanPlan> kept;
        thread_local bool inUse = false;
        if (!inUse) {
            if (!kept) kept.reset(new ScanPlan);  // not value-initialised: the builders fill what the walk reads
            plan_ = kept.get();
            inUse_ = &inUse;
            inUse = true;
        } else {
            own_.reset(new ScanPlan);
            plan_ = own_.get();
        }
    }
    ~PlanOfThisThread() {
        if (inUse_ != nullptr) *inUse_ = false;
    }
    PlanOfThisThread(const PlanOfThisThread&) = delete;
    PlanOfThisThread& operator=(const PlanOfThisThread&) = delete;
    ScanPlan& operator*() const { return *plan_; }

private:
    ScanPlan* plan_ = nullptr;
    bool* inUse_ = nullptr;
    std::unique_ptr<ScanPlan> own_;
};

bool PlanScan(const jpeg_decompress_struct& info, bool runs, ScanPlan& plan) {
    if (!TakesFrame(info)) return false;
    plan.dcBuilt.fill(false);
    plan.acBuilt.fill(false);
    plan.blocks = 0;
    plan.runs = runs;
    if (!PlanBlocks(info, plan)) return false;
    PlanMcus(info, plan);
    return true;
}

// One block's codes passed over one at a time: its DC difference, then AC
// codes to the end-of-block code or the 64th coefficient. False for bits
// that are no code, or a run past the block's end.
bool SkipBlockByCode(JpegScanBits& reader, ScanBitsInHand& bits, const JpegSkipTable& dc, const JpegSkipTable& ac) {
    reader.Fill(bits);
    std::uint32_t symbol = dc.Find(bits.Peek());
    if (symbol == 0) return false;
    bits.Drop(symbol & JpegSkipTable::kBitsMask);
    for (std::uint32_t k = 1; k < DCTSIZE2;) {
        reader.Fill(bits);
        symbol = ac.Find(bits.Peek());
        if (symbol == 0) return false;
        bits.Drop(symbol & JpegSkipTable::kBitsMask);
        if ((symbol & JpegSkipTable::kEndsBlock) != 0) return true;
        k += JpegSkipTable::Reach(symbol);
        if (k > DCTSIZE2) return false;
    }
    return true;
}

// The same, several codes at a look-up where they cannot pass the block's
// end.
bool SkipBlock(JpegScanBits& reader, ScanBitsInHand& bits, const JpegSkipTable& start, const JpegSkipTable& dc,
               const JpegSkipTable& ac) {
    reader.Fill(bits);
    std::uint32_t k = 1;
    std::uint32_t symbol = start.FindStart(bits.Peek());
    std::uint32_t reach = JpegSkipTable::Reach(symbol);
    if (symbol != 0 && k + reach <= DCTSIZE2) {
        bits.Drop(symbol & JpegSkipTable::kBitsMask);
        if ((symbol & JpegSkipTable::kEndsBlock) != 0) return true;
        k += reach;
    } else {
        symbol = dc.Find(bits.Peek());
        if (symbol == 0) return false;
        bits.Drop(symbol & JpegSkipTable::kBitsMask);
    }
    while (k < DCTSIZE2) {
        reader.Fill(bits);
        symbol = ac.FindRun(bits.Peek());
        if (symbol == 0) return false;
        reach = JpegSkipTable::Reach(symbol);
        if (k + reach > DCTSIZE2) {
            // Codes that may pass the block's end: the first alone.
            symbol = ac.Find(bits.Peek());
            reach = JpegSkipTable::Reach(symbol);
            bits.Drop(symbol & JpegSkipTable::kBitsMask);
            if ((symbol & JpegSkipTable::kEndsBlock) != 0) return true;
            k += reach;
            if (k > DCTSIZE2) return false;
            continue;
        }
        bits.Drop(symbol & JpegSkipTable::kBitsMask);
        if ((symbol & JpegSkipTable::kEndsBlock) != 0) return true;
        k += reach;
    }
    return true;
}

// A place in the scan data kept to tell where damage starts: after the
// last data byte read, and the bits of it still in hand.
struct ScanPlace {
    std::int64_t loaded = 0;
    int bitsInHand = 0;
};

ScanPlace PlaceOf(const JpegScanBits& reader, const ScanBitsInHand& bits) {
    return {reader.Loaded(), std::max(bits.count, 0)};
}

// The offset of the data byte `count` data bytes before `from` (a stuffed
// FF's two bytes are one), not before `floor`. Read only once the walk
// ends: it moves the checked bytes' window.
std::int64_t DataBytesBack(CheckedBytes& bytes, std::int64_t from, int count, std::int64_t floor) {
    std::int64_t at = from;
    for (int i = 0; i < count && at > floor; ++i) {
        --at;
        if (at <= floor) break;
        const auto pair = bytes.At(at - 1, 2);
        if (pair && *pair->U8(0) == 0xFF && *pair->U8(1) == 0x00) --at;
    }
    return std::max(at, floor);
}

template <bool kRuns>
JpegScanWalk Walk(CheckedBytes& bytes, const ScanPlan& plan, std::int64_t scanStart) {
    using Verdict = JpegScanWalk::Verdict;
    JpegScanBits reader(bytes, scanStart);
    ScanBitsInHand bits;
    unsigned toRestart = plan.restartInterval;
    int restart = 0;
    // Where the MCU being read starts (the byte of its first bit), or the
    // bytes after the last block start.
    ScanPlace mcu{scanStart, 0};
    bool afterLast = false;
    const auto broken = [&] {
        if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable)
            return JpegScanWalk{Verdict::kNotChecked, -1};
        // Data cut short is damaged where the file ends.
        if (reader.Ended()) return JpegScanWalk{Verdict::kBroken, bytes.Size()};
        const int back = afterLast ? mcu.bitsInHand / 8 : (mcu.bitsInHand + 7) / 8;
        return JpegScanWalk{Verdict::kBroken, DataBytesBack(bytes, mcu.loaded, back, scanStart)};
    };
    for (std::uint64_t row = 0; row < plan.mcuRows; ++row) {
        if (bytes.Stopped()) return {Verdict::kNotChecked, -1};
        for (std::uint64_t column = 0; column < plan.mcusPerRow; ++column) {
            // A restart marker before each interval's MCUs but the first:
            // the bits of the last byte dropped, the marker next, in turn.
            if (plan.restartInterval != 0) {
                if (toRestart == 0) {
                    mcu = PlaceOf(reader, bits);
                    if (reader.EndData(bits) != JPEG_RST0 + restart) return broken();
                    reader.Restart();
                    bits = ScanBitsInHand{};
                    restart = (restart + 1) & 7;
                    toRestart = plan.restartInterval;
                }
                --toRestart;
            }
            mcu = PlaceOf(reader, bits);
            for (int b = 0; b < plan.blocks; ++b) {
                const auto i = static_cast<std::size_t>(b);
                const bool read = kRuns ? SkipBlock(reader, bits, *plan.blockStart[i], *plan.blockDc[i], *plan.blockAc[i])
                                           : SkipBlockByCode(reader, bits, *plan.blockDc[i], *plan.blockAc[i]);
                if (!read) return broken();
            }
            if (bits.Overrun()) return broken();
        }
    }
    // Anything but a marker after the last block's byte: damaged from
    // there (whole bytes still in hand are the first of them).
    mcu = PlaceOf(reader, bits);
    afterLast = true;
    const int marker = reader.EndData(bits);
    if (marker == 0) return broken();
    if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return {Verdict::kNotChecked, -1};
    return {marker == JPEG_EOI ? Verdict::kWhole : Verdict::kScanWhole, reader.Offset()};
}

}  // namespace

JpegScanWalk WalkJpegScan(CheckedBytes& bytes, const jpeg_decompress_struct& info, std::int64_t scanStart) {
    const bool runs = bytes.Size() - scanStart >= kLeastRunBytes;
    const PlanOfThisThread plan;
    if (!PlanScan(info, runs, *plan)) return {};
    return runs ? Walk<true>(bytes, *plan, scanStart) : Walk<false>(bytes, *plan, scanStart);
}
