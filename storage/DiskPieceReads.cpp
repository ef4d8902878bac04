// The disk's piece reader: how a request that does not read whole is read
// around the damage the disk's map knows, and how the map learns more.
#include "storage/CDiskDevice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {
constexpr std::size_t kLevels = std::size(CDiskDevice::kPieceSectors);

// Takes [first, end) out of a request's list of unread sectors.
void TakeOutOfUnread(SectorSpans* spans, std::int64_t first, std::int64_t end) {
    if (!spans) return;
    SectorSpans kept;
    for (const SectorSpan& span : *spans) {
        if (span.first < first) kept.push_back(SectorSpan{span.first, std::min(span.end, first)});
        if (span.end > end) kept.push_back(SectorSpan{std::max(span.first, end), span.end});
    }
    *spans = std::move(kept);
}
}  // namespace

bool CDiskDevice::KnowsDamage(std::int64_t first, std::int64_t end) {
    if (m_map.Bad().FindOverlap(first, end) || m_map.Stepped().FindOverlap(first, end)) return true;
    if (m_stopCut.FindOverlap(first, end) && Stopped()) return true;
    if (NextLeftFailure(first, end) < end) return true;
    const auto front = m_fronts.lower_bound(first);
    return front != m_fronts.end() && front->first < end;
}

void CDiskDevice::Unread(Request& r, std::int64_t first, std::int64_t count) {
    if (count <= 0) return;
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    std::memset(r.target + (first - r.first) * sectorSize, 0, static_cast<std::size_t>(count * sectorSize));
    AddUnreadSpan(r.unread, SectorSpan{first, first + count});
}

bool CDiskDevice::ReadPiece(Request& r, std::int64_t first, std::int64_t count, std::int64_t* delivered) {
    if (delivered) *delivered = 0;
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    // A file being recovered tries a sector that failed alone again before
    // it is given up (a marginal sector reads now and then), unless its
    // retries failed too or a sector beside it failed (a run of damage,
    // tried once the request is read: RetrySpots).
    const bool known = m_map.Bad().FindOverlap(first, first + count);
    const bool retries = known && r.use == StepOverUse::kWanted && count == 1 && !m_retried.FindOverlap(first, first + 1) &&
                         !m_map.Bad().FindOverlap(first - 1, first) && !m_map.Bad().FindOverlap(first + 1, first + 2);
    if (known && !retries) return false;
    // A disk that stopped answering is left as a stop leaves it.
    if (r.stopped || !Answers() || Stopped()) {
        r.stopped = true;
        return false;
    }
    if (retries) {
        // Its first failing read counted.
        int tries = 1;
        if (RetrySector(r, first, tries, kTriesOfALoneSector)) return true;
        GiveUpSpot(r, first, first + 1);
        return false;
    }
    const RawResult read = ReadWithReopen(r.target + (first - r.first) * sectorSize, first, count);
    if (!read.ok) {
        // A stop ended its wait: nothing more is read, nothing learned.
        if (read.notAnswering) r.stopped = true;
        if (read.delivered > 0) m_map.Stepped().Remove(first, first + read.delivered);
        if (delivered) *delivered = read.delivered;
        return false;
    }
    m_map.Stepped().Remove(first, first + count);
    m_map.Bad().Remove(first, first + count);
    return true;
}

bool CDiskDevice::SpotIsolated(std::int64_t first, std::int64_t end) {
    const auto damaged = [&](std::int64_t s) {
        return m_map.Bad().FindOverlap(s, s + 1) || m_map.Stepped().FindOverlap(s, s + 1);
    };
    return !damaged(first - 1) && !damaged(end);
}

void CDiskDevice::NoteReadAfterFailing() {
    m_marginal = true;
    m_retryBudget = std::min(m_retryBudget + kRetryBudgetPerRead, kMostAreaFailures);
}

bool CDiskDevice::RetrySector(Request& r, std::int64_t sector, int& tries, int freeTries) {
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    // Paid tries only for a spot with sectors that read on both sides: the
    // edge of a damaged area is no marginal sector.
    const bool isolated = SpotIsolated(KnownDamageStart(sector), KnownDamageEnd(sector));
    // A sector that read before is marginal itself (a dead one never reads).
    const bool readBefore = m_everRead.FindOverlap(sector, sector + 1);
    for (;;) {
        // A sector slow to fail has its failing reads in all, the scan's
        // included, whatever the disk has shown.
        if (const auto known = m_sectorFailures.find(sector); known != m_sectorFailures.end() && known->second.slow) {
            tries = std::max(tries, known->second.reads);
            if (tries >= kReadsOfASlowSector) return false;
        }
        const int most = (m_marginal || readBefore) && isolated ? kMostTriesOfASpot : kTriesOfALoneSector;
        if (tries >= most || (tries >= freeTries && (!isolated || m_retryBudget <= 0))) return false;
        if (!Answers() || Stopped()) return false;
        const std::int64_t failedBefore = m_failedReads;
        const RawResult read = ReadWithReopen(r.target + (sector - r.first) * sectorSize, sector, 1);
        ++tries;
        if (read.ok) {
            m_map.Bad().Remove(sector, sector + 1);
            m_map.Stepped().Remove(sector, sector + 1);
            NoteReadAfterFailing();
            return true;
        }
        if (tries > freeTries && m_failedReads > failedBefore) --m_retryBudget;
    }
}

void CDiskDevice::RetryRun(Request& r, std::int64_t first, std::int64_t end) {
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    const auto readNow = [&](std::int64_t a, std::int64_t b) {
        m_map.Bad().Remove(a, b);
        m_map.Stepped().Remove(a, b);
        TakeOutOfUnread(r.unread, a, b);
    };
    // The whole run in one read first: a dead run costs one failing read
    // (unless it holds a sector slow to fail that had its reads).
    bool spent = false;
    for (std::int64_t s = first; s < end; ++s) spent = spent || Spent(s);
    RawResult whole;
    if (!spent) whole = ReadWithReopen(r.target + (first - r.first) * sectorSize, first, end - first);
    const std::int64_t read = whole.ok ? end - first : whole.delivered;
    if (read > 0) {
        readNow(first, first + read);
        NoteReadAfterFailing();
    }
    if (whole.ok) return;
    // Then each sector alone (its failing read and the run's counted), and
    // all once more when the disk turned out marginal meanwhile.
    std::array<int, kLongestShortRun> tries{};
    tries.fill(2);
    for (bool round = true; round;) {
        const bool marginalBefore = m_marginal;
        for (std::int64_t s = first + read; s < end; ++s) {
            if (!m_map.Bad().FindOverlap(s, s + 1) && !m_map.Stepped().FindOverlap(s, s + 1)) continue;
            if (RetrySector(r, s, tries[static_cast<std::size_t>(s - first)], 2)) TakeOutOfUnread(r.unread, s, s + 1);
        }
        round = !marginalBefore && m_marginal;
    }
    for (std::int64_t s = first; s < end; ++s)
        if (m_map.Bad().FindOverlap(s, s + 1) || m_map.Stepped().FindOverlap(s, s + 1)) GiveUpSpot(r, s, s + 1);
}

void CDiskDevice::GiveUpSpot(Request& r, std::int64_t first, std::int64_t end) {
    // A stop or a silent disk decided nothing of it.
    if (!Answers() || Stopped()) return;
    m_retried.Add(BadSectorRange{first, end});
    if (!m_marginal) r.givenUpUnproven.push_back(BadSectorRange{first, end});
}

void CDiskDevice::RetryGivenUpSpots(Request& r) {
    if (!m_marginal) return;
    for (const BadSectorRange& spot : r.givenUpUnproven) {
        for (std::int64_t s = spot.first; s < spot.end; ++s) {
            if (r.stopped || !Answers() || Stopped()) return;
            if (!m_map.Bad().FindOverlap(s, s + 1) && !m_map.Stepped().FindOverlap(s, s + 1)) continue;
            // It had the tries of a spot on a disk not known marginal.
            int tries = kTriesOfALoneSector;
            if (!RetrySector(r, s, tries, kTriesOfALoneSector)) continue;
            m_retried.Remove(s, s + 1);
            TakeOutOfUnread(r.unread, s, s + 1);
        }
    }
    r.givenUpUnproven.clear();
}

void CDiskDevice::RetrySpots(Request& r) {
    if (r.use != StepOverUse::kWanted) return;
    for (std::int64_t x = m_map.Bad().NextInside(r.first, r.end); x < r.end;) {
        if (r.stopped || !Answers() || Stopped()) return;
        const std::int64_t first = KnownDamageStart(x), end = KnownDamageEnd(x);
        // The sectors beside it inside the request, so read by it.
        if (first > r.first && end < r.end && end - first <= kLongestShortRun && !m_retried.FindOverlap(first, end)) {
            if (end - first > 1) {
                RetryRun(r, first, end);
            } else {
                int tries = 1;
                if (RetrySector(r, first, tries, kTriesOfALoneSector))
                    TakeOutOfUnread(r.unread, first, end);
                else
                    GiveUpSpot(r, first, end);
            }
        }
        x = m_map.Bad().NextInside(std::max(end, x + 1), r.end);
    }
    RetryGivenUpSpots(r);
}

std::int64_t CDiskDevice::ReadTowards(Request& r, std::int64_t from, std::int64_t to, bool backwards,
                                      std::size_t level) {
    const std::int64_t piece = kPieceSectors[std::min(level, kLevels - 1)];
    for (std::int64_t pos = backwards ? to : from; backwards ? pos > from : pos < to;) {
        const std::int64_t n = std::min(piece, backwards ? pos - from : to - pos);
        const std::int64_t a = backwards ? pos - n : pos;
        pos = backwards ? a : a + n;
        // Forward, the sectors a read answered short delivered are read.
        std::int64_t delivered = 0;
        if (ReadPiece(r, a, n, backwards ? nullptr : &delivered)) continue;
        // A stop leaves the piece unread, and says nothing of its sectors.
        if (r.stopped) return backwards ? a + n : a + delivered;
        if (n == 1) return backwards ? a + 1 : a;
        // The failing piece in smaller pieces (a size it just failed at is skipped).
        std::size_t next = level + 1;
        while (next + 1 < kLevels && kPieceSectors[next] >= n) ++next;
        const std::int64_t got = ReadTowards(r, a + delivered, a + n, backwards, next);
        if (got != pos) return got;
    }
    return backwards ? from : to;
}

void CDiskDevice::StepFrom(const Request& r, std::int64_t sector, std::int64_t step) {
    // A read that found the disk silent met no damaged area: nothing is
    // stepped over past it.
    if (!Answers()) return;
    const std::int64_t total = m_sectorCount.load();
    std::int64_t end = sector + step;
    if (total > 0) end = std::min(end, total);
    const bool cut = r.use == StepOverUse::kRecords && end >= r.end;
    if (cut) end = r.end;
    for (std::int64_t s = sector; s < end;) {
        if (const std::int64_t bad = m_map.Bad().RunEndAt(s); bad > s) {
            s = bad;
            continue;
        }
        const std::int64_t to = m_map.Bad().NextInside(s, end);
        m_map.Stepped().Add(BadSectorRange{s, to});
        s = to;
    }
    // The front lies past whatever the map already knows there.
    end = KnownDamageEnd(end);
    if (!cut && (total <= 0 || end < total)) m_fronts[end] = std::min(step * 2, kLongestStep);
}

bool CDiskDevice::ReadsSteppedEdges(const Request& r, std::int64_t to) {
    if (r.use == StepOverUse::kWanted) return true;
    return r.use == StepOverUse::kRecords && !(to < r.end && m_fronts.count(to) != 0);
}

bool CDiskDevice::InsideSettledArea(const Request& r, std::int64_t from, std::int64_t to) {
    if (from != r.first || to != r.end || from == 0) return false;
    const auto run = m_map.Stepped().RangeHolding(from);
    if (!run || run->end - run->first <= kFirstStep) return false;
    const auto known = [&](std::int64_t s) { return m_map.Bad().RunEndAt(s) > s || m_map.Stepped().RunEndAt(s) > s; };
    if (!known(from - 1) || !known(to)) return false;
    // A front at the area's end has not been probed yet, and the step that
    // put it may have gone past the damage's real end.
    return m_fronts.count(KnownDamageEnd(to)) == 0;
}

std::int64_t CDiskDevice::KnownDamageEnd(std::int64_t sector) {
    for (;;) {
        const std::int64_t past = std::max(m_map.Bad().RunEndAt(sector), m_map.Stepped().RunEndAt(sector));
        if (past == sector) return sector;
        sector = past;
    }
}

void CDiskDevice::ReadSteppedEdges(Request& r, std::int64_t from, std::int64_t to) {
    // A request wholly inside a long damaged area whose end is known has no
    // edge beside a sector that read: the area's own edges were tried when
    // a request held them, so its sectors cost no failing read here.
    // Nor do sectors a file's request already read around from their edges
    // and gave up (a file that overlaps another, the same file asked again):
    // the edges this request would try lie inside what was given up.
    if (InsideSettledArea(r, from, to) || m_retried.CountInside(from, to) == to - from) {
        Unread(r, from, to - from);
        return;
    }
    // An edge of what was stepped over lies beside damage (a bad sector, a
    // span whose probe failed) or inside it (a request that starts or ends
    // in the area): the damage most likely goes on there, so one sector is
    // tried before larger pieces. Where it reads, the pieces find how far
    // the readable sectors go, as they would have from the edge.
    const auto edge = [&](bool backwards, std::int64_t a, std::int64_t b) {
        if (a < b) {
            const std::int64_t one = backwards ? b - 1 : a;
            if (!ReadPiece(r, one, 1)) return backwards ? b : a;
            if (backwards)
                b = one;
            else
                a = one + 1;
        }
        return ReadTowards(r, a, b, backwards, 0);
    };
    // An area the request holds whole lies between damage on both sides;
    // when an edge read, or the area is no longer than the first step over
    // damage, readable sectors may lie inside it too (two close damaged
    // areas are stepped over as one).
    const auto run = m_map.Stepped().RangeHolding(from);
    const bool whole = run && run->first == from && run->end == to;
    const std::int64_t back = edge(true, from, to);
    const std::int64_t on = back > from ? edge(false, from, back) : from;
    if (whole && !r.stopped && (back < to || on > from || to - from <= kFirstStep)) {
        ReadBetweenFailures(r, on, back);
        return;
    }
    Unread(r, on, back - on);
    // A long stretch a file's request tried from both edges and gave up is
    // given up for later requests too (see above); a stop or a silent disk
    // decided nothing of it.
    if (r.use == StepOverUse::kWanted && back - on > kFirstStep && !r.stopped && Answers() && !Stopped())
        m_retried.Add(BadSectorRange{on, back});
}

void CDiskDevice::ReadBetweenFailures(Request& r, std::int64_t from, std::int64_t to) {
    if (to <= from) return;
    const std::int64_t middle = from + (to - from) / 2;
    if (!ReadPiece(r, middle, 1)) {
        Unread(r, from, to - from);
        return;
    }
    const std::int64_t low = ReadTowards(r, from, middle, true, 0);
    const std::int64_t high = ReadTowards(r, middle + 1, to, false, 0);
    if (r.stopped) {
        Unread(r, from, low - from);
        Unread(r, high, to - high);
        return;
    }
    // Each side stopped at a sector that failed, or at the span's edge.
    if (low > from) {
        ReadBetweenFailures(r, from, low - 1);
        Unread(r, low - 1, 1);
    }
    if (high < to) {
        Unread(r, high, 1);
        ReadBetweenFailures(r, high + 1, to);
    }
}

std::int64_t CDiskDevice::KnownDamageStart(std::int64_t end) {
    while (end > 0) {
        auto run = m_map.Bad().RangeHolding(end - 1);
        if (!run) run = m_map.Stepped().RangeHolding(end - 1);
        if (!run) break;
        end = run->first;
    }
    return end;
}

std::int64_t CDiskDevice::ReadBackSpan(Request& r, std::int64_t from, std::int64_t to, std::size_t level) {
    if (to > r.first) {
        const std::int64_t got = ReadTowards(r, std::max(from, r.first), to, true, level);
        if (got > r.first || r.stopped || from >= r.first) return got;
        to = r.first;
    }
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    const std::int64_t piece = kPieceSectors[0];
    m_scratch.resize(static_cast<std::size_t>(piece * sectorSize));
    while (to > from) {
        const std::int64_t a = std::max(from, to - piece);
        Request chunk{m_scratch.data(), a, to, nullptr, r.use};
        const std::int64_t got = ReadTowards(chunk, a, to, true, level);
        if (chunk.stopped) r.stopped = true;
        if (got != a || r.stopped) return got;
        to = a;
    }
    return from;
}

void CDiskDevice::ReadBackArea(Request& r, std::int64_t first, std::int64_t end) {
    const std::int64_t budget =
        std::clamp((end - first) / kSectorsPerAreaFailure, kFewestAreaFailures, kMostAreaFailures);
    const std::int64_t failedBefore = m_failedReads;
    std::int64_t lastBad = -1;  // the latest sector that failed on the way
    for (std::int64_t to = end; to > first && !r.stopped;) {
        // Close to a sector that failed, the pieces are small: damage that
        // comes in many short spots costs fewer failing reads so.
        const bool near = lastBad >= 0 && lastBad - to < kFirstStep;
        const std::int64_t from = near ? std::max(first, lastBad - kFirstStep) : first;
        const std::int64_t got = ReadBackSpan(r, from, to, near ? 1 : 0);
        if (r.stopped) break;
        if (got <= from) {
            to = from;
            continue;
        }
        lastBad = got - 1;
        if (m_failedReads - failedBefore >= budget) break;
        // A spot of one or two failing sectors is passed: the sectors before
        // it are tried one at a time; a third failing in a row is the far
        // edge of a solid area.
        std::int64_t next = lastBad - 1;
        if (next >= first && ReadBackSpan(r, next, next + 1, kLevels - 1) != next && !r.stopped) {
            lastBad = next--;
            if (next >= first && ReadBackSpan(r, next, next + 1, kLevels - 1) != next) break;
        }
        if (next < first) break;
        to = next;
    }
    // What the request holds of the area is listed again from the map.
    const std::int64_t lo = std::max(first, r.first);
    if (lo >= end) return;
    if (r.unread) {
        while (!r.unread->empty() && r.unread->back().first >= lo) r.unread->pop_back();
        if (!r.unread->empty()) r.unread->back().end = std::min(r.unread->back().end, lo);
    }
    for (std::int64_t x = lo; x < end;) {
        const std::int64_t known = std::min(std::max(m_map.Bad().RunEndAt(x), m_map.Stepped().RunEndAt(x)), end);
        if (known > x) {
            Unread(r, x, known - x);
            x = known;
            continue;
        }
        x = std::min(m_map.Bad().NextInside(x, end), m_map.Stepped().NextInside(x, end));
    }
}

void CDiskDevice::ReadAround(Request& r) {
    for (std::int64_t s = r.first; s < r.end;) {
        if (!Answers() || r.stopped || Stopped()) {
            if (Answers() && Stopped()) m_stopCut.Add(BadSectorRange{s, r.end});
            Unread(r, s, r.end - s);
            return;
        }
        const LeftFailure* left = LeftFailureAt(s);
        if (left && left->work == m_map.Work()) {
            // A read a stop left failed here: not read again before new work.
            const std::int64_t to = std::min(left->end, r.end);
            Unread(r, s, to - s);
            s = to;
            continue;
        }
        if (const std::int64_t bad = std::min(m_map.Bad().RunEndAt(s), r.end); bad > s) {
            // A file being recovered tries each such sector once more.
            if (r.use != StepOverUse::kWanted) Unread(r, s, bad - s);
            for (std::int64_t x = s; x < bad && r.use == StepOverUse::kWanted; ++x)
                if (!ReadPiece(r, x, 1)) Unread(r, x, 1);
            s = bad;
            continue;
        }
        if (const std::int64_t stepped = std::min(m_map.Stepped().RunEndAt(s), r.end); stepped > s) {
            if (ReadsSteppedEdges(r, stepped))
                ReadSteppedEdges(r, s, stepped);
            else
                Unread(r, s, stepped - s);
            s = stepped;
            continue;
        }
        // A read a stop left that failed slowly over these sectors is one
        // read of its failing one: they are read one at a time.
        const std::int64_t known = std::min({m_map.Bad().NextInside(s, r.end), m_map.Stepped().NextInside(s, r.end),
                                             left ? r.end : NextLeftFailure(s, r.end)});
        const bool bySector = r.bySector || (left && left->slow);
        const std::int64_t m = std::min(bySector ? std::int64_t{1} : kPieceSectors[0], known - s);
        if (const auto front = m_fronts.find(s); front != m_fronts.end()) {
            // A damaged area's front: one probe says whether it goes on.
            const std::int64_t step = front->second;
            if (!ReadPiece(r, s, m)) {
                if (r.stopped) continue;  // the front stays for a later read
                m_fronts.erase(s);
                StepFrom(r, s, std::max(step, m));
                continue;
            }
            m_fronts.erase(s);
            // It ended: what was stepped over is read back from here (before
            // this request, only for the map).
            if (const std::int64_t area = KnownDamageStart(s); area < s) ReadBackArea(r, area, s);
            s += m;
            continue;
        }
        // A piece that is the whole request just failed is not read again,
        // nor one whose first sector a read that answered short failed at.
        const bool failed = (r.failedWhole && s == r.first && m == r.end - r.first) || s == r.failedAt;
        if (!failed && ReadPiece(r, s, m)) {
            s += m;
            continue;
        }
        if (r.stopped) continue;
        // Damage where the map knew none: its first failing sector is found
        // (a single sector that just failed is that one).
        std::size_t level = 1;
        while (level + 1 < kLevels && kPieceSectors[level] >= m) ++level;
        const std::int64_t at = !failed && m == 1 ? s : ReadTowards(r, s, s + m, false, level);
        if (r.stopped) {
            s = at;
            continue;
        }
        if (at >= s + m) {
            // The piece failed and each of its sectors read alone: it was a
            // marginal read, not a bad sector.
            NoteReadAfterFailing();
            s += m;
            continue;
        }
        s = at + 1;
        // A second failing sector beside it makes a damaged area.
        if (at > 0 && m_map.Bad().RunEndAt(at - 1) > at - 1) {
            Unread(r, at, 1);
        } else {
            if (s >= r.end) {  // what follows is the next request's
                Unread(r, at, 1);
                continue;
            }
            if (ReadPiece(r, s, 1)) {
                // It failed alone: a file being recovered tries it once more.
                if (r.use != StepOverUse::kWanted || !ReadPiece(r, at, 1)) Unread(r, at, 1);
                ++s;
                continue;
            }
            Unread(r, at, 1);
            if (r.stopped) continue;
            Unread(r, s, 1);
            ++s;
        }
        // A stop that came during the failing read steps over nothing: the
        // sectors after it were not met.
        if (Stopped()) continue;
        StepFrom(r, s, kFirstStep);
    }
}
