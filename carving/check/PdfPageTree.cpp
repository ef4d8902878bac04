#include "carving/check/PdfPageTree.h"

#include <algorithm>
#include <unordered_set>

PdfNode PdfNodeOf(PdfValue&& value, std::int64_t at, bool stream) {
    return {at,          true,          value.dictionary,           value.array,
            stream,      value.type,    value.pages,                value.hasKids,
            std::move(value.kids), std::move(value.contents), value.strayItems};
}

namespace {

const PdfNode* Find(const PdfNodes& nodes, const PdfReference& ref) {
    const auto found = nodes.find({ref.number, ref.generation});
    return found == nodes.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<std::int64_t> PdfPageTreeFault(const PdfNodes& nodes, const std::optional<PdfReference>& root,
                                             std::int64_t trailer) {
    if (!root) return trailer;
    const PdfNode* catalog = Find(nodes, *root);
    if (catalog && !catalog->read) return std::nullopt;
    if (!catalog || !catalog->dictionary || catalog->stream) return catalog ? std::min(trailer, catalog->at) : trailer;
    if (!catalog->pages) return catalog->at;
    // Each node with the place of the object that refers to it.
    std::vector<std::pair<PdfReference, std::int64_t>> todo{{*catalog->pages, catalog->at}};
    std::unordered_set<PdfNodeKey, PdfNodeKeyHash> seen;
    while (!todo.empty()) {
        const auto [ref, from] = todo.back();
        todo.pop_back();
        const PdfNode* node = Find(nodes, ref);
        if (!node) return from;
        if (!node->read) continue;
        const std::int64_t either = std::min(from, node->at);
        // A node reached twice makes the tree a loop or a page listed twice.
        if (!seen.insert({ref.number, ref.generation}).second || !node->dictionary || node->stream) return either;
        if (node->strayItems) return node->at;
        if (node->type == PdfType::kPages) {
            if (!node->hasKids) return node->at;
            for (const PdfReference& kid : node->kids) todo.emplace_back(kid, node->at);
        } else if (node->type == PdfType::kPage) {
            for (const PdfReference& content : node->contents) {
                // A stream, or an array of them.
                const PdfNode* data = Find(nodes, content);
                if (!data || (data->read && !data->stream && !data->array)) return data ? std::min(node->at, data->at) : node->at;
            }
        } else {
            return either;
        }
    }
    return std::nullopt;
}
