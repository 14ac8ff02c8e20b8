// The items of the address and filter boxes: order, duplicates, the profile layout, and what a
// typed address asks for.
#include <gtest/gtest.h>

#include "filelist/HistoryComboList.h"
#include "filelist/ListPaneState.h"
#include "platform/profile/Profile.h"

using namespace orv;

TEST(HistoryComboList, NewestFirstWithoutDuplicatesAndKeptInTheProfile) {
    HistoryComboList list("MyRecent Folder List0", "MyFolder");
    list.Add("  /home/u  ", "");
    list.Add("Trash", "trash:///");
    list.Add("/HOME/U", "");            // the same text without case: the older item goes
    list.Add("Trash", "computer:///");  // other data: a second item
    list.Add("   ", "x");               // nothing to show
    ASSERT_EQ(list.Items().size(), 3u);
    EXPECT_EQ(list.Items()[0], (HistoryComboItem{"Trash", "computer:///"}));
    EXPECT_EQ(list.Items()[1], (HistoryComboItem{"/HOME/U", ""}));
    EXPECT_EQ(list.Items()[2], (HistoryComboItem{"Trash", "trash:///"}));

    plat::Profile profile;
    profile.WriteString("MyRecent Folder List0", "MyFolder7", "stale");
    list.Save(profile, "Trash", 2);
    EXPECT_EQ(profile.GetString("MyRecent Folder List0", "MyFolder0"), "Trash|computer:///");
    EXPECT_EQ(profile.GetString("MyRecent Folder List0", "MyFolder1"), "/HOME/U");
    EXPECT_EQ(profile.GetString("MyRecent Folder List0", "MyFolder"), "Trash|trash:///");
    EXPECT_EQ(profile.GetString("MyRecent Folder List0", "MyFolder7"), "");

    HistoryComboList again("MyRecent Folder List0", "MyFolder");
    again.Load(profile);
    EXPECT_EQ(again.Items(), list.Items());
    EXPECT_EQ(again.Selected(), 2);
    // A data text may itself hold "|" (a list of folders): only the first one splits.
    EXPECT_EQ(HistoryComboList::Split("2 Folder(s)|/a|/b|"), (HistoryComboItem{"2 Folder(s)", "/a|/b|"}));

    // Loading stops at the first missing number; the newest 21 items are kept.
    profile.DeleteValue("MyRecent Folder List0", "MyFolder1");
    again.Load(profile);
    EXPECT_EQ(again.Items().size(), 1u);
    for (int i = 0; i < 30; ++i) again.Add("/f" + std::to_string(i), "");
    ASSERT_EQ(again.Items().size(), kHistoryComboCapacity);
    EXPECT_EQ(again.Items().front().text, "/f29");
}

TEST(ListPaneState, AddressesRecordedAndWhatATypedAddressAsks) {
    struct Case {
        const char* address;
        AddressKind kind;
    };
    for (const Case& c :
         {Case{"0 Folder(s)", AddressKind::kFolderSources}, Case{"0 folder(s)", AddressKind::kFolder},
          Case{"3 Folder(s)", AddressKind::kFolder}, Case{"search results", AddressKind::kSearchResults},
          Case{"Search Results", AddressKind::kSearchResults}, Case{"/tmp", AddressKind::kFolder}})
        EXPECT_EQ(ClassifyAddress(c.address), c.kind) << c.address;

    plat::Profile profile;
    ListPaneState s(1);
    s.Load(profile);
    s.AddAddress("/data", "/data");
    s.AddAddress("Trash", "trash:///");
    s.SetCurrentFolder("Trash");
    EXPECT_EQ(ListPaneState::AddressTarget(s.Addresses().Items()[0]), "trash:///");
    EXPECT_EQ(ListPaneState::AddressTarget(s.Addresses().Items()[1]), "/data");
    s.Save(profile);
    EXPECT_EQ(profile.GetString("MyRecent Folder List1", "MyFolder1"), "/data");
    ListPaneState again(1), other(0);
    again.Load(profile);
    other.Load(profile);
    EXPECT_EQ(again.Addresses().Items(), s.Addresses().Items());
    EXPECT_EQ(again.Addresses().Selected(), 0);
    EXPECT_TRUE(other.Addresses().Items().empty());
}

TEST(ListPaneState, TypeFilterCommandsAndTheFilterBox) {
    const std::vector<std::string> images = {"*.bmp;*.dib", "*.JPG;*.jpeg", "*.png"};
    plat::Profile profile;
    ListPaneState s(0);
    s.Load(profile);
    // A first start offers the image group and all types; all types are shown.
    s.RestoreFilter(images);
    EXPECT_EQ(s.TypeFilter(), "*.*");
    ASSERT_EQ(s.Filters().Items().size(), 2u);
    EXPECT_EQ(s.Filters().Items()[0].data, "*.*");
    EXPECT_EQ(s.Filters().Items()[1].data, "*.bmp;*.dib;*.jpg;*.jpeg;*.png;");
    s.SetCurrentFolder("/p");
    EXPECT_EQ(s.CaptionText(), "/p");
    EXPECT_FALSE(s.ToggleExcludeTypes());  // nothing to exclude while every type shows
    EXPECT_FALSE(s.ExcludeTypes());

    // Add Types: the first record replaces "*.*", the next follows after one ";".
    s.ToggleAddTypes();
    ASSERT_TRUE(s.ApplyTypeGroup(images, 0));
    EXPECT_EQ(s.TypeFilter(), "*.bmp;*.dib");
    ASSERT_TRUE(s.ApplyTypeGroup(images, 1));
    EXPECT_EQ(s.TypeFilter(), "*.bmp;*.dib;*.jpg;*.jpeg");
    EXPECT_EQ(s.CaptionText(), "/p [filtered]");
    EXPECT_TRUE(s.ToggleExcludeTypes());
    // "All of the Above" adds the whole group after what is there.
    ASSERT_TRUE(s.ApplyTypeGroup(images, 3));
    EXPECT_EQ(s.TypeFilter(), "*.bmp;*.dib;*.jpg;*.jpeg;*.bmp;*.dib;*.jpg;*.jpeg;*.png;");
    s.ToggleAddTypes();
    ASSERT_TRUE(s.ApplyWholeTypeGroup(images));
    EXPECT_EQ(s.TypeFilter(), "*.bmp;*.dib;*.jpg;*.jpeg;*.png;");
    ASSERT_TRUE(s.ApplyTypeGroup(images, 2));
    EXPECT_EQ(s.TypeFilter(), "*.png");
    // A group without records, or an index past "All of the Above", changes nothing.
    EXPECT_FALSE(s.ApplyTypeGroup({}, 0));
    EXPECT_FALSE(s.ApplyTypeGroup(images, 4));
    EXPECT_EQ(s.TypeFilter(), "*.png");
    EXPECT_EQ(BuildTypeGroupFilter(images), "*.bmp;*.dib;*.jpg;*.jpeg;*.png;");
    EXPECT_EQ(BuildTypeGroupFilter({}), "");

    // Typed filters are kept in lower case; a long one shows shortened in the box and works
    // whole; one beyond the maximum is cut.
    s.TypeFilterEntered("*.TXT;*.Md");
    EXPECT_EQ(s.TypeFilter(), "*.txt;*.md");
    std::string longFilter;
    while (longFilter.size() < 300) longFilter += "*.ext;";
    longFilter.resize(300);
    s.TypeFilterEntered(longFilter);
    EXPECT_EQ(s.TypeFilter(), longFilter);
    EXPECT_EQ(s.Filters().Items()[0].text, longFilter.substr(0, 256) + "...");
    EXPECT_EQ(s.Filters().Items()[0].data, longFilter);
    EXPECT_EQ(FilterComboText(std::string(259, 'a')), std::string(259, 'a'));
    s.TypeFilterEntered(std::string(2000, 'x'));
    EXPECT_EQ(s.TypeFilter().size(), kTypeFilterMaxBytes);
    s.TypeFilterEntered("");
    EXPECT_EQ(s.TypeFilter(), "*.*");

    // The filter shown at exit comes back at the next start; the box is not filled again.
    s.TypeFilterEntered("*.png");
    s.SetShowFilterBar(false);
    s.Save(profile);
    ListPaneState again(0);
    again.Load(profile);
    again.RestoreFilter(images);
    EXPECT_EQ(again.TypeFilter(), "*.png");
    EXPECT_EQ(again.Filters().Items(), s.Filters().Items());
    EXPECT_FALSE(again.ShowFilterBar());
    EXPECT_FALSE(again.ExcludeTypes());  // the flags start afresh
}

// Addresses compare with case (two folders on Linux), filters without; a "|" in a folder's name
// survives the profile; the FTP list reads the items an earlier version wrote under another name.
TEST(ListPaneState, HistoriesKeepCaseBarsAndFormerFtpItemsAcrossARestart) {
    plat::Profile profile;
    ListPaneState s(0);
    s.Load(profile);
    s.AddAddress("/data/Photos", "/data/Photos");
    s.AddAddress("/data/photos", "/data/photos");
    s.AddAddress("/data/a|b", "/data/a|b");
    s.AddAddress("/data/100%7C", "/data/100%7C");
    s.AddAddress("|", "|");
    ASSERT_EQ(s.Addresses().Items().size(), 5u);
    s.TypeFilterEntered("*.JPG;");
    s.TypeFilterEntered("*.jpg;");
    const size_t filters = s.Filters().Items().size();
    s.SetCurrentFolder("/data/a|b");
    s.Save(profile);

    ListPaneState again(0);
    again.Load(profile);
    EXPECT_EQ(again.Addresses().Items(), s.Addresses().Items());
    EXPECT_EQ(again.Addresses().Items()[2].text, "/data/a|b");
    EXPECT_EQ(again.Addresses().Selected(), 2);
    EXPECT_EQ(again.Filters().Items().size(), filters);
    again.RestoreFilter({});
    EXPECT_EQ(again.TypeFilter(), "*.jpg;");

    // FTP folders: written under "MyFolder"; a profile of the earlier name is still read.
    plat::Profile old;
    old.WriteString("MyRecent FTP Folder List1", "MyFtpFolder0", "/pub/Docs");
    old.WriteString("MyRecent FTP Folder List1", "MyFtpFolder1", "/pub/docs");
    ListPaneState ftp(1);
    ftp.Load(old);
    ASSERT_EQ(ftp.FtpAddresses().Items().size(), 2u);
    ftp.FtpAddresses().Add("/pub", "");
    ftp.Save(old);
    EXPECT_EQ(old.GetString("MyRecent FTP Folder List1", "MyFolder0"), "/pub");
    EXPECT_EQ(old.GetString("MyRecent FTP Folder List1", "MyFolder2"), "/pub/docs");
    EXPECT_EQ(old.GetString("MyRecent FTP Folder List1", "MyFtpFolder0"), "");
}
