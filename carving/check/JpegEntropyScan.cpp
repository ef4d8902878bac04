#include "carving/check/JpegEntropyScan.h"

#include <array>
#include <memory>

#include "carving/check/JpegScanBits.h"
#include "carving/check/JpegSkipTable.h"

namespace {

// libjpeg's most blocks in one MCU; a scan with more is an error of its.
constexpr int kMostBlocksInMcu = 10;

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
};

std::uint64_t DivideUp(std::uint64_t value, std::uint64_t by) { return (value + by - 1) / by; }

// The frames the walk takes: those libjpeg decodes (at an eighth of the
// size, grey output) with no step but its entropy decode able to fail once
// the header is read. One sequential Huffman scan of 8-bit samples holding
// every component, grey or YCbCr (the colour conversions the check asks
// for), each component's quantisation table there and its sampling a
// whole fraction of the largest (libjpeg upsamples by whole factors only).
bool TakesFrame(const jpeg_decompress_struct& info) {
    if (info.progressive_mode || info.arith_code || info.data_precision != 8) return false;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
    const bool ycc = info.jpeg_color_space == JCS_YCbCr && info.num_components == 3;
    if ((!grey && !ycc) || info.comps_in_scan != info.num_components) return false;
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

// The scan's components, each once, with both their Huffman tables as the
// file gave them (libjpeg puts in the standard ones for a missing table: that
// is left to it).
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
        const JHUFF_TBL* dc = info.dc_huff_tbl_ptrs[dcTable];
        const JHUFF_TBL* ac = info.ac_huff_tbl_ptrs[acTable];
        if (dc == nullptr || ac == nullptr) return false;
        auto& dcSkip = plan.dc[static_cast<std::size_t>(dcTable)];
        auto& acSkip = plan.ac[static_cast<std::size_t>(acTable)];
        bool& dcBuilt = plan.dcBuilt[static_cast<std::size_t>(dcTable)];
        bool& acBuilt = plan.acBuilt[static_cast<std::size_t>(acTable)];
        if ((!dcBuilt && !dcSkip.Build(*dc, true)) || (!acBuilt && !acSkip.Build(*ac, false))) return false;
        dcBuilt = acBuilt = true;
        // A block start's table for each pair of tables, built once.
        const JpegSkipTable* start = nullptr;
        for (int j = 0; j < i && start == nullptr; ++j)
            if (info.cur_comp_info[j]->dc_tbl_no == dcTable && info.cur_comp_info[j]->ac_tbl_no == acTable)
                start = &plan.starts[static_cast<std::size_t>(j)];
        if (start == nullptr) {
            plan.starts[static_cast<std::size_t>(i)].BuildBlockStarts(dcSkip, acSkip);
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

std::unique_ptr<ScanPlan> PlanScan(const jpeg_decompress_struct& info) {
    if (!TakesFrame(info)) return nullptr;
    // Not value-initialised: the builders fill every table the walk reads.
    std::unique_ptr<ScanPlan> plan(new ScanPlan);
    if (!PlanBlocks(info, *plan)) return nullptr;
    PlanMcus(info, *plan);
    return plan;
}

// One block's codes passed over: its DC difference, then AC codes to the
// end-of-block code or the 64th coefficient, several at a look-up where
// they cannot pass the block's end. False for bits that are no code, or a
// run past the block's end (libjpeg lets that pass unread; the decode is
// left to say so).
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

}  // namespace

std::optional<std::int64_t> WalkJpegScan(CheckedBytes& bytes, const jpeg_decompress_struct& info,
                                         std::int64_t scanStart) {
    const std::unique_ptr<ScanPlan> plan = PlanScan(info);
    if (!plan) return std::nullopt;
    JpegScanBits reader(bytes, scanStart);
    ScanBitsInHand bits;
    unsigned toRestart = plan->restartInterval;
    int restart = 0;
    for (std::uint64_t row = 0; row < plan->mcuRows; ++row) {
        if (bytes.Stopped()) return std::nullopt;
        for (std::uint64_t column = 0; column < plan->mcusPerRow; ++column) {
            // A restart marker before each interval's MCUs but the first:
            // the bits of the last byte dropped, the marker next, in turn.
            if (plan->restartInterval != 0) {
                if (toRestart == 0) {
                    if (reader.EndData(bits) != JPEG_RST0 + restart) return std::nullopt;
                    reader.Restart();
                    bits = ScanBitsInHand{};
                    restart = (restart + 1) & 7;
                    toRestart = plan->restartInterval;
                }
                --toRestart;
            }
            for (int b = 0; b < plan->blocks; ++b)
                if (!SkipBlock(reader, bits, *plan->blockStart[static_cast<std::size_t>(b)],
                               *plan->blockDc[static_cast<std::size_t>(b)], *plan->blockAc[static_cast<std::size_t>(b)]))
                    return std::nullopt;
            if (bits.Overrun()) return std::nullopt;
        }
    }
    if (reader.EndData(bits) != JPEG_EOI) return std::nullopt;
    return reader.Offset();
}
