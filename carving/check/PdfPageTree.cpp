#include "carving/check/PdfPageTree.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

PdfObjects::PdfObjects(std::vector<PdfEntry> entries) : entries_(std::move(entries)) {
    // By number, the newest revision's entry first of each (they came
    // first). A file of one table lists them so already: no sort, and no
    // sort's buffer, for the largest files.
    const auto byNumber = [](const PdfEntry& a, const PdfEntry& b) { return a.number < b.number; };
    if (!std::is_sorted(entries_.begin(), entries_.end(), byNumber))
        std::stable_sort(entries_.begin(), entries_.end(), byNumber);
    if (entries_.capacity() > entries_.size() / 4 * 5 + 16) entries_.shrink_to_fit();
    nodes_.resize(entries_.size());
    // Most files make fewer references in their page tree than they have objects.
    items_.reserve(entries_.size());
}

std::optional<std::size_t> PdfObjects::Find(const PdfReference& ref) const {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), ref.number,
                                        [](const PdfEntry& e, std::uint64_t n) { return e.number < n; });
    if (found == entries_.end() || found->number != ref.number || found->Free() || found->generation != ref.generation)
        return std::nullopt;
    return static_cast<std::size_t>(found - entries_.begin());
}

std::vector<std::uint32_t> PdfObjects::FileOrder() const {
    std::vector<std::uint32_t> order;
    order.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].Free()) order.push_back(static_cast<std::uint32_t>(i));
    const auto key = [&](std::uint32_t i) {
        const PdfEntry& e = entries_[i];
        return std::tie(e.offset, e.number, e.generation);
    };
    // Of equal entries the first, the newest, stays. Objects numbered in
    // the order they were written are in file order already.
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
    order.erase(std::unique(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) == key(b); }),
                order.end());
    return order;
}

void PdfObjects::NoteRead(std::size_t i, PdfValue&& value, bool stream) {
    Node& node = nodes_[i];
    node.read = true;
    node.dictionary = value.dictionary;
    node.array = value.array;
    node.stream = stream;
    node.hasKids = value.hasKids;
    node.strayItems = value.strayItems;
    node.type = value.type;
    if (value.pages) Add(i, Link::kPages, *value.pages);
    for (const PdfReference& kid : value.kids) Add(i, Link::kKid, kid);
    for (const PdfReference& content : value.contents) Add(i, Link::kContent, content);
}

void PdfObjects::Add(std::size_t owner, Link link, const PdfReference& ref) {
    const auto generation = static_cast<std::uint32_t>(std::min<std::uint64_t>(ref.generation, UINT32_MAX));
    items_.push_back({ref.number, generation, static_cast<std::uint32_t>(owner << 2 | static_cast<std::size_t>(link))});
}

template <typename F>
void PdfObjects::ForEachLink(std::size_t owner, Link link, F&& f) const {
    auto at = std::lower_bound(items_.begin(), items_.end(), owner,
                               [](const Item& item, std::size_t o) { return item.Owner() < o; });
    for (; at != items_.end() && at->Owner() == owner; ++at)
        if (at->Kind() == link && !f(at->Ref())) return;
}

std::optional<std::int64_t> PdfObjects::PageTreeFault(const std::optional<PdfReference>& root, std::int64_t trailer) {
    // Each object's references together, in place (no buffer): the tree is
    // followed the same whatever order a node lists its kids in.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return std::tie(a.ownerLink, a.number, a.generation) < std::tie(b.ownerLink, b.number, b.generation);
    });
    const auto at = [&](std::size_t i) { return static_cast<std::int64_t>(entries_[i].offset); };
    if (!root) return trailer;
    const auto catalog = Find(*root);
    if (catalog && !nodes_[*catalog].read) return std::nullopt;
    if (!catalog || !nodes_[*catalog].dictionary || nodes_[*catalog].stream)
        return catalog ? std::min(trailer, at(*catalog)) : trailer;
    std::optional<PdfReference> pages;
    ForEachLink(*catalog, Link::kPages, [&](const PdfReference& ref) {
        pages = ref;
        return false;
    });
    if (!pages) return at(*catalog);
    // Each node with the place of the object that refers to it.
    std::vector<std::pair<PdfReference, std::int64_t>> todo{{*pages, at(*catalog)}};
    std::vector<bool> seen(entries_.size());
    while (!todo.empty()) {
        const auto [ref, from] = todo.back();
        todo.pop_back();
        const auto i = Find(ref);
        if (!i) return from;
        const Node& node = nodes_[*i];
        if (!node.read) continue;
        const std::int64_t either = std::min(from, at(*i));
        // A node reached twice makes the tree a loop or a page listed twice.
        if (seen[*i] || !node.dictionary || node.stream) return either;
        seen[*i] = true;
        if (node.strayItems) return at(*i);
        if (node.type == PdfType::kPages) {
            if (!node.hasKids) return at(*i);
            ForEachLink(*i, Link::kKid, [&](const PdfReference& kid) {
                todo.emplace_back(kid, at(*i));
                return true;
            });
        } else if (node.type == PdfType::kPage) {
            // A stream, or an array of them.
            std::optional<std::int64_t> fault;
            ForEachLink(*i, Link::kContent, [&](const PdfReference& content) {
                const auto data = Find(content);
                if (!data) fault = at(*i);
                else if (const Node& d = nodes_[*data]; d.read && !d.stream && !d.array) fault = std::min(at(*i), at(*data));
                return !fault;
            });
            if (fault) return fault;
        } else {
            return either;
        }
    }
    return std::nullopt;
}

std::uint64_t PdfObjects::Bytes() const {
    return entries_.capacity() * sizeof(PdfEntry) + nodes_.capacity() * sizeof(Node) + items_.capacity() * sizeof(Item);
}
