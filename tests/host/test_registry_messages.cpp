// The host's messages when the registry file itself stops a registration
// or an unregistration: the file and the reason, not a bare code.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "host_command_test.h"

namespace grivex_host_test {
namespace {

// Spoils the registry file in several ways and checks that the host's error line names the file
// and the reason. Each case prepares its fault with make, hands its settings to the host through
// env_, runs one command and compares the whole of standard error. The loop then undoes the fault,
// so the cases do not depend on each other, and a last run without one must stay silent.
class RegistryMessageTest : public HostCommandTest {};

TEST_F(RegistryMessageTest, NameTheRegistryFileAndTheReason) {
    const std::string file = File("registry.txt").string();
    // Shared by the locking case, which opens it, and the loop, which closes it; -1 means no lock
    // is held.
    int lock = -1;
    struct Case {
        const char* label;
        std::function<void()> make;
        std::string env;
        std::string command;
        std::string reason;
    } cases[] = {
        {"corrupt, unregistering", [&] { Put("registry.txt", "not a registry\n"); }, "", "unregister",
         "is corrupt: it is not a registry file"},
        {"corrupt, registering", [&] { Put("registry.txt", "not a registry\n"); }, "", "demo",
         "is corrupt: it is not a registry file"},
        {"a directory", [&] { fs::create_directory(file); }, "", "unregister", "cannot be read"},
        {"read-only", [] {}, "KELO_REGISTRY_READONLY=1", "demo", "cannot be written"},
        {"locked by another writer",
         [&] {
             // The lock is on a file beside the registry, and the descriptor stays open while the
             // host runs, as closing it would release the lock.
             lock = open((file + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
             ASSERT_GE(lock, 0);
             ASSERT_EQ(0, flock(lock, LOCK_EX));
         },
         "KELO_REGISTRY_LOCK_TIMEOUT=100", "unregister", "is locked: another program kept it locked too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        env_ = c.env;
        HostRun run = Host({c.command});
        const std::string call = c.command == "demo" ? "keloDllRegisterServer" : "keloDllUnregisterServer";
        EXPECT_EQ(1, run.exit);
        EXPECT_EQ(call + ": 0x80040201: the registry file " + file + " " + c.reason + "\n", run.err);
        // Leaving out the first letter matches "Registered", "registered" and "unregistered"
        // alike.
        EXPECT_EQ(std::string::npos, run.out.find("egistered"));
        if (lock >= 0) close(lock);
        lock = -1;
        std::error_code ignored;
        // remove_all because one case makes a directory of this name.
        fs::remove_all(file, ignored);
    }
    // A registry that takes the registration says nothing of the kind.
    env_.clear();
    HostRun run = Host({"unregister"});
    EXPECT_EQ(0, run.exit);
    EXPECT_EQ("", run.err);
}

}  // namespace
}  // namespace grivex_host_test
