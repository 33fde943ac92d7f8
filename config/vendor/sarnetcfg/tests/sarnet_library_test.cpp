// libsarnetcfg.so loaded as the configuration utility loads it: Applicom.dll opened at load and closed at
// unload, the missing library told without holding the load, and a process that ends without Uninitialize
// ending cleanly. Each case runs in a child process of its own, so that every load is a first one.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/applicom/applicom_control.h"
#include "platform/win32/library.h"

namespace qy::sarnetcfg {
namespace {

// The child's exit code: what body returns, 100 + n for the n-th failed step it reports.
int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) std::exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(SarnetLibrary, OpensTheBoardLibraryAtLoadAndClosesItAtUnload) {
    EXPECT_EQ(InChild([] {
                  ::setenv("PATH", "/nonexistent:" QY_APPLICOM_DIR, 1);
                  HMODULE board = LoadLibrary(QY_APPLICOM_DIR "/Applicom.dll");
                  ApplicomControl control;
                  if (board == nullptr || !control.Bind(board)) return 101;
                  control.Reset();
                  HMODULE library = LoadLibrary(QY_SARNETCFG_LIBRARY);
                  if (library == nullptr) return 102;
                  if (control.Calls("initbus") != 1 || control.Calls("exitbus") != 0) return 103;
                  FreeLibrary(library);
                  if (control.Calls("exitbus") != 1) return 104;
                  return 0;
              }),
              0);
}

TEST(SarnetLibrary, AProcessEndingWithoutUninitializeEndsCleanly) {
    EXPECT_EQ(InChild([] {
                  ::setenv("PATH", "/nonexistent:" QY_APPLICOM_DIR, 1);
                  if (LoadLibrary(QY_SARNETCFG_LIBRARY) == nullptr) return 101;
                  std::exit(0);
              }),
              0);
}

TEST(SarnetLibrary, WithoutTheBoardLibraryTheLoadWarnsAndGoesOn) {
    ::testing::internal::CaptureStderr();
    const int code = InChild([] {
        ::setenv("PATH", "/nonexistent", 1);
        HMODULE library = LoadLibrary(QY_SARNETCFG_LIBRARY);
        if (library == nullptr) return 101;
        if (GetProcAddress(library, "RegisterCommResource") == nullptr) return 102;
        FreeLibrary(library);
        return 0;
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_NE(errors.find("Unable to access the Applicom support library."), std::string::npos) << errors;
}

}  // namespace
}  // namespace qy::sarnetcfg
