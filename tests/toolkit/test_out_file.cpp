// Whole-or-nothing outputs: a run kept or undone, links followed, an input refused under any
// name, a header patched, signals that undo the run, and a full device.
#include "format/constants.h"
#include "os/out_file.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One output through a run: a new name or an older file, closed (put in place) or not, and the
// run kept or undone.
TEST(OutFile, ARunKeptOrUndone) {
    struct run_case {
        const char* name;
        bool older, close, keep;
        const char* want; // the file's content afterwards, nullptr: no file
    };
    const run_case cases[] = {
        {"new, closed, kept", false, true, true, "new"},
        {"new, closed, undone", false, true, false, nullptr},
        {"new, open, undone", false, false, false, nullptr},
        {"older, closed, kept", true, true, true, "new"},
        {"older, closed, undone", true, true, false, "old"},
        {"older, open, undone", true, false, false, "old"},
    };
    for (const run_case& c : cases) {
        temp_dir dir;
        const std::string a = dir.file("a");
        if (c.older) write_text(a, "old");
        std::string error;
        out_file out;
        ASSERT_TRUE(out_open(out, a.c_str(), error)) << c.name << ": " << error;
        ASSERT_TRUE(out_write(out, "new", 3, error)) << c.name;
        EXPECT_EQ(read_text(a), c.older ? "old" : "") << c.name << ": seen before the close";
        if (c.close) {
            ASSERT_TRUE(out_close(out, error)) << c.name << ": " << error;
        }
        if (c.keep)
            out_keep();
        else
            out_undo();
        const std::vector<std::string> want_names =
            c.want ? std::vector<std::string>{"a"} : std::vector<std::string>{};
        EXPECT_EQ(dir.names(), want_names) << c.name;
        if (c.want) {
            EXPECT_EQ(read_text(a), c.want) << c.name;
        }
    }
}

// A link is followed to the file it names, existing or not, and stays a link.
TEST(OutFile, LinkWritesTheFileItPointsTo) {
    temp_dir dir;
    write_text(dir.file("target"), "old");
    ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("link", dir.file("link-to-link").c_str()), 0);
    ASSERT_EQ(symlink("made", dir.file("dangling").c_str()), 0);
    for (const char* name : {"link", "link-to-link", "dangling"}) {
        std::string error;
        out_file out;
        ASSERT_TRUE(out_open(out, dir.file(name).c_str(), error)) << name << ": " << error;
        ASSERT_TRUE(out_write(out, name, std::strlen(name), error));
        ASSERT_TRUE(out_close(out, error)) << name << ": " << error;
        out_keep();
        struct stat st;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_EQ(read_text(dir.file(name)), name);
    }
    EXPECT_EQ(read_text(dir.file("target")), "link-to-link");
    EXPECT_EQ(read_text(dir.file("made")), "dangling");
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"dangling", "link", "link-to-link", "made", "target"}));
}

// An input cannot be an output under any of its names; nothing is created or changed.
TEST(OutFile, InputIsRefusedUnderAnyName) {
    temp_dir dir;
    const std::string in = dir.file("in");
    write_text(in, "keep");
    ASSERT_EQ(link(in.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(symlink("in", dir.file("soft").c_str()), 0);
    out_input(in.c_str());
    for (const char* name : {"in", "hard", "soft"}) {
        std::string error;
        EXPECT_FALSE(out_check(dir.file(name).c_str(), error)) << name;
        EXPECT_EQ(error,
                  "cannot write " + dir.file(name) + ": it is the same file as the input " + in);
        out_file out;
        EXPECT_FALSE(out_open(out, dir.file(name).c_str(), error)) << name;
    }
    std::string error;
    EXPECT_FALSE(out_check(dir.path.c_str(), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    out_undo();
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"hard", "in", "soft"}));
    EXPECT_EQ(read_text(in), "keep");
}

TEST(OutFile, PatchRewritesFromTheFirstByte) {
    temp_dir dir;
    std::string error;
    out_file out;
    ASSERT_TRUE(out_open(out, dir.file("a").c_str(), error)) << error;
    EXPECT_TRUE(out.seekable);
    ASSERT_TRUE(out_write(out, "0123456789", 10, error));
    ASSERT_TRUE(out_patch(out, 2, "ab", 2, error)) << error;
    ASSERT_TRUE(out_write(out, "!", 1, error));
    ASSERT_TRUE(out_close(out, error)) << error;
    out_keep();
    EXPECT_EQ(read_text(dir.file("a")), "01ab456789!");
}

// A run that made a folder and files in it, replaced a file and was writing another, ended by
// SIGTERM: everything is as it was before.
TEST(OutFile, InterruptingSignalUndoesTheRun) {
    temp_dir dir;
    write_text(dir.file("b"), "old");
    const std::string sub = dir.file("sub");
    EXPECT_EXIT(
        {
            out_install_signal_handlers();
            std::string error;
            out_file out;
            mkdir(sub.c_str(), 0777);
            out_made_folder(sub.c_str());
            for (const std::string& name : {sub + "/a", dir.file("b"), dir.file("c")}) {
                if (!out_open(out, name.c_str(), error) || !out_write(out, "new", 3, error))
                    std::exit(3);
                if (name != dir.file("c") && !out_close(out, error)) std::exit(4);
            }
            std::fflush(out.file);
            raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"b"});
    EXPECT_EQ(read_text(dir.file("b")), "old");
}

// The deadline stops a run that would never end: its message, status 1, the outputs undone.
TEST(OutFile, DeadlineUndoesTheRunAndEndsIt) {
    temp_dir dir;
    write_text(dir.file("b"), "old");
    EXPECT_EXIT(
        {
            std::string error;
            out_file out;
            if (!out_open(out, dir.file("a").c_str(), error) || !out_close(out, error) ||
                !out_open(out, dir.file("b").c_str(), error) || !out_write(out, "new", 3, error))
                std::exit(3);
            out_deadline(1, "given up\n");
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(1), "^given up\n$");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"b"});
    EXPECT_EQ(read_text(dir.file("b")), "old");
}

// nohup's SIGHUP, for one, is still ignored once the handlers are in.
TEST(OutFile, SignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            out_install_signal_handlers();
            raise(SIGHUP);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OutFile, FullDeviceIsAnErrorThatSaysSo) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::string error;
    out_file out;
    ASSERT_TRUE(out_open(out, "/dev/full", error)) << error;
    EXPECT_FALSE(out.seekable);
    std::vector<std::uint8_t> block(stream_frame_bytes);
    int written = 1;
    for (int i = 0; i < 4 && written; ++i)
        written = out_write(out, block.data(), block.size(), error);
    if (written) written = out_close(out, error);
    out_undo();
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(access("/dev/full", W_OK), 0); // a device is never removed
}

} // namespace
