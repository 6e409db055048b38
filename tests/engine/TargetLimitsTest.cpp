// What a target cannot hold: names that it may take for one (how letter case is folded, and
// that a target which merely may ignore letter case, but keeps the names apart, gets every
// file), and symbolic links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FoldedNames.h"
#include "PairRunFixture.h"

namespace quillmar {
namespace {

TEST(FoldCase, FoldsTheCapitalsOfCommonScriptsAndLeavesOtherBytes) {
    struct Case {
        std::string text, want;
    };
    for (const Case& c : std::vector<Case>{
             {"/T/xt_TCPMSS.h", "/t/xt_tcpmss.h"},
             {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x97", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x97"},  // ÄÖÜ×: × stays
             {"\xC4\x80\xC4\xB2\xC5\x81\xC5\xB8", "\xC4\x81\xC4\xB3\xC5\x82\xC3\xBF"},  // ĀĲŁŸ
             {"\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x83"},                                  // Σς
             {"\xD0\x96\xD0\x81", "\xD0\xB6\xD1\x91"},                                  // ЖЁ
             {"\xC3\x9F", "\xC3\x9F"},                                                  // ß
             {"bad\xff\xC3", "bad\xff\xC3"},                                            // no UTF-8
         }) {
        EXPECT_EQ(FoldCase(c.text), c.want) << c.text;
    }
}

TEST(FoldedNames, ATargetThatKeepsTheNamesApartGetsBoth) {
    // The file system says it may fold letter case (as any FUSE one does), but this one does not.
    test::PairRunFixture f;
    f.fs.mayFoldCase = true;
    test::MakeTree(f.root,
                   {{"src/inc/xt_TCPMSS.h", "upper"}, {"src/inc/xt_tcpmss.h", "lower"}, {"dst/", ""}});
    const std::string s = f.root + "src/", d = f.root + "dst/";
    f.Run(SyncAction::Refresh, s, d);
    EXPECT_EQ(f.Log(),
              test::RunLog(SyncAction::Refresh, s, d, {"Copied: inc/xt_TCPMSS.h", "Copied: inc/xt_tcpmss.h"},
                           "10 bytes written in 2 Files, 0 Files deleted."));
    f.Run(SyncAction::Refresh, s, d);
    EXPECT_EQ(f.Log(),
              test::RunLog(SyncAction::Refresh, s, d, {}, "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(d), test::ReadTree(s));
}

TEST(FoldedNames, ATargetOnlyNameBesideAWrittenOneIsAnExtraWhereTheTargetKeepsThemApart) {
    // "Ab" is only in the target, "ab" in both: on a FUSE target that keeps the two apart, Sync
    // restores "Ab" and Refresh removes it, as on any other target.
    struct Case {
        SyncAction action;
        test::Tree source, target;
    };
    for (const Case& c : std::vector<Case>{
             {SyncAction::Sync, {{"ab", "lower"}, {"Ab", "upper"}}, {{"ab", "lower"}, {"Ab", "upper"}}},
             {SyncAction::Refresh, {{"ab", "lower"}}, {{"ab", "lower"}}},
         }) {
        test::PairRunFixture f;
        f.fs.mayFoldCase = true;
        test::MakeTree(f.root, {{"src/ab", "lower"}, {"dst/Ab", "upper"}});
        const std::string s = f.root + "src/", d = f.root + "dst/";
        f.Run(c.action, s, d);
        EXPECT_EQ(test::ReadTree(s), c.source) << static_cast<int>(c.action) << f.Log();
        EXPECT_EQ(test::ReadTree(d), c.target) << static_cast<int>(c.action) << f.Log();
    }
}

TEST(LinksRefused, SaidInWordsOncePerPairWithAClosingCount) {
    struct Case {
        int error;
        std::vector<std::string> entries;
    };
    const std::string cannotHold =
        "Error: Cannot write %a.lnk: the target's file system cannot hold symbolic links";
    for (const Case& c : std::vector<Case>{
             {EPERM,
              {cannotHold,
               "Error: 2 more symbolic links were not written: the target's file system cannot hold them."}},
             {ENOSYS,
              {cannotHold,
               "Error: 2 more symbolic links were not written: the target's file system cannot hold them."}},
             // Any other failure is its own.
             {EIO,
              {"Error: Cannot write %a.lnk: Input/output error",
               "Error: Cannot write %b.lnk: Input/output error",
               "Error: Cannot write %c.lnk: Input/output error"}},
         }) {
        test::PairRunFixture f;
        test::MakeTree(f.root, {{"src/a.lnk@", "x"}, {"src/b.lnk@", "y"}, {"src/c.lnk@", "z"}, {"dst/", ""}});
        f.fs.Add({FsOp::MakeLink, c.error, "", 0});
        const std::string s = f.root + "src/", d = f.root + "dst/";
        for (int run = 0; run < 2; ++run) {
            f.Run(SyncAction::Publish, s, d);
            std::vector<std::string> entries;
            for (std::string e : c.entries) {
                if (std::size_t at = e.find('%'); at != std::string::npos) e.replace(at, 1, d);
                entries.push_back(e);
            }
            EXPECT_EQ(f.Log(), test::RunLog(SyncAction::Publish, s, d, entries,
                                            "0 bytes written in 0 Files, 0 Files deleted."))
                << c.error;
        }
    }
}

}  // namespace
}  // namespace quillmar
