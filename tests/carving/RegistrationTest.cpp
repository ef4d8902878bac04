/*
 * Checks that carving's registrations take effect: folder properties of kind 3 can be created by
 * name, and the signature search is among the deep searches only when raw search is asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "carving/RegisterCarving.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/search/FileSystemSearches.h"
#include "engine/search/IFileSystemSearchController.h"

namespace {

bool HasSignatureSearch(bool rawSearch) {
    const auto searches = CreateDeepSearches(rawSearch);
    return std::any_of(searches.begin(), searches.end(),
                       [](const auto& s) { return s->GetFileSystemKind() == SearchKind::kSignature; });
}

}  // namespace

TEST(CarvingRegistration, PropertiesOfKindThreeAndTheSignatureSearchWhenRawSearchIsOn) {
    RegisterCarving();
    FilePropertiesRef folder = CreateFolderProperties(3, "More Lost Files");
    ASSERT_TRUE(folder);
    EXPECT_STREQ(folder->GetName(), "More Lost Files");
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_EQ(folder->GetFileSystemKind(), 3);

    RegisterSignatureSearch();
    EXPECT_TRUE(HasSignatureSearch(true));
    // Asked after the registration, so the search's absence here is due to the flag alone.
    EXPECT_FALSE(HasSignatureSearch(false));
}
