#pragma once

// How the module's processes are started: the host starts the hand-off runner, the runner the
// mail program. Header-only, so the runner needs no library of the module.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform::mapi {

// A posix_spawn set-up with default signal handling and an empty signal mask (a host may block
// or ignore signals its children must not inherit), plus descriptor moves. Every step is
// checked: a set-up that failed starts nothing.
class SpawnSetup {
public:
    SpawnSetup() {
        m_actionsMade = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_attributesMade = ::posix_spawnattr_init(&m_attributes) == 0;
        m_ok = m_actionsMade && m_attributesMade;
        if (!m_ok)
            return;
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        Check(::posix_spawnattr_setsigmask(&m_attributes, &none));
        Check(::posix_spawnattr_setsigdefault(&m_attributes, &all));
        Check(::posix_spawnattr_setflags(&m_attributes,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    ~SpawnSetup() {
        if (m_attributesMade)
            ::posix_spawnattr_destroy(&m_attributes);
        if (m_actionsMade)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child's descriptor to is the caller's from.
    void Dup(int from, int to) {
        if (m_ok)
            Check(::posix_spawn_file_actions_adddup2(&m_actions, from, to));
    }
    // The child's descriptor fd is /dev/null.
    void Null(int fd, int flags) {
        if (m_ok)
            Check(::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0));
    }

    // The child's process id; -1 when the set-up or the start failed.
    pid_t Spawn(const char* program, char* const* argv) {
        pid_t pid = -1;
        if (!m_ok || ::posix_spawn(&pid, program, &m_actions, &m_attributes, argv, environ) != 0)
            return -1;
        return pid;
    }

private:
    void Check(int result) {
        if (result != 0)
            m_ok = false;
    }

    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actionsMade = false;
    bool m_attributesMade = false;
    bool m_ok = false;
};

} // namespace platform::mapi
