// One program per folder: the lock on the program's folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/folder_lock.h"
#include "test_support.h"

namespace vorlune {
namespace {

using TResult = TFolderLock::TResult;

TEST(FolderLock, OneHolderAtATimeAndNoFileForIt) {
    test::TempDir dir;
    TFolderLock first;
    ASSERT_EQ(first.Acquire(dir.path() + "/"), TResult::Acquired);
    {
        TFolderLock second;  // a second program in the same folder
        EXPECT_EQ(second.Acquire(dir.path() + "/"), TResult::Busy);
        test::TempDir other;
        EXPECT_EQ(second.Acquire(other.path()), TResult::Acquired);  // another folder is free
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    first.Release();
    TFolderLock third;
    EXPECT_EQ(third.Acquire(dir.path()), TResult::Acquired);
}

TEST(FolderLock, AHolderThatDiedBlocksNothing) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFolderLock lock;
        const char ok = lock.Acquire(dir.path()) == TResult::Acquired ? 'y' : 'n';
        (void)::write(ready[1], &ok, 1);
        ::pause();  // killed while it holds the lock
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    TFolderLock lock;
    EXPECT_EQ(lock.Acquire(dir.path()), TResult::Busy);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(lock.Acquire(dir.path()), TResult::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace vorlune
