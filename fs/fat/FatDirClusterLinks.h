// Directory clusters of FAT folders whose FAT chains are gone (a volume
// formatted again, a deleted folder), put back in order: a cluster that ends
// inside a long name goes on with the cluster, wherever it lies, that holds
// the rest of that name; a full cluster whose long names all end in it goes
// on with the directory cluster right behind it on the disk, when that one
// opens with a whole entry and nothing else goes on there; and when exactly
// one such full cluster is left without a successor and one lost cluster
// behind it is left opening with a whole entry and no predecessor, the
// second goes on after the first.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct DirClusterPiece {
    std::uint32_t cluster = 0;
    std::vector<std::uint8_t> head;  // its first entries, as many as a long name and its short entry take
    std::vector<std::uint8_t> tail;  // the long-name entries it ends with; empty when it ends otherwise
    bool full = false;               // every slot holds an entry: the folder went on past it
    bool opensWhole = false;         // its first entry starts an entry set (no long name runs into it)
};

// The piece of a directory cluster's bytes.
DirClusterPiece DescribeDirCluster(std::uint32_t cluster, platform::Bytes bytes);

// Whether `next` starts with the rest of the long name `run` began: more
// long-name entries of the same checksum (numbered on down where they are
// not deleted), then the short entry that checksum belongs to.
bool CompletesLongName(const std::vector<std::uint8_t>& run, platform::Bytes next);

constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

// For each piece, the piece that goes on after it, or kNoPiece. The first
// `folderEnds` pieces are the last clusters of folders read from their own
// first cluster: they go on with a lost cluster but never come after one.
// Every other piece comes after one piece at most. Among clusters that
// complete the same name, the nearest one behind the piece is taken.
std::vector<std::size_t> LinkDirClusters(const std::vector<DirClusterPiece>& pieces, std::size_t folderEnds);
