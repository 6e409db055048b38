// Real file systems for tests: a disk image mounted through a loop device, and a user of its
// own. Both need root; where the system refuses, `ok()` is false and `why()` says what failed,
// for the test's skip message. Everything made is undone at the end.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "TempTree.h"

namespace quillmar::test {

// Runs a shell command quietly; true when it ended with 0.
inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// "'a b'" for a b: a shell word that stands for the text as it is.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A fresh file system of `type` ("ext4" through the kernel, "exfat" through exfat-fuse) in an
// image below `parent`, mounted on parent + "disk/".
class MountedDisk {
public:
    MountedDisk(const std::string& parent, const std::string& type)
        : m_image(parent + "disk.img"), m_top(parent + "disk/") {
        if (::geteuid() != 0) {
            m_why = "mounting needs root";
            return;
        }
        ::mkdir(m_top.c_str(), 0755);
        if (!Shell("truncate -s 64M " + Quoted(m_image))) {
            m_why = "cannot make an image";
            return;
        }
        if (type == "ext4") {
            if (!Shell("mkfs.ext4 -q -F " + Quoted(m_image))) {
                m_why = "mkfs.ext4 failed (is e2fsprogs installed?)";
                return;
            }
            if (!Shell("mount -o loop " + Quoted(m_image) + " " + Quoted(m_top))) {
                m_why = "cannot mount an ext4 image through a loop device here";
                return;
            }
        } else {
            if (!Shell("mkfs.exfat " + Quoted(m_image))) {
                m_why = "mkfs.exfat failed (is exfatprogs installed?)";
                return;
            }
            // exfat-fuse wants a block device when run as root.
            std::FILE* p = ::popen(("losetup -f --show " + Quoted(m_image) + " 2>/dev/null").c_str(), "r");
            char line[256] = {};
            if (p && std::fgets(line, sizeof line, p)) m_loop = line;
            if (p) ::pclose(p);
            while (!m_loop.empty() && (m_loop.back() == '\n' || m_loop.back() == ' ')) m_loop.pop_back();
            if (m_loop.empty()) {
                m_why = "cannot attach a loop device here";
                return;
            }
            if (!Shell("mount.exfat-fuse -o allow_other " + Quoted(m_loop) + " " + Quoted(m_top))) {
                m_why = "cannot mount an exFAT image through exfat-fuse here (is exfat-fuse installed?)";
                return;
            }
        }
        m_mounted = true;
    }
    ~MountedDisk() {
        if (m_mounted && !Shell("umount " + Quoted(m_top))) Shell("umount -l " + Quoted(m_top));
        if (!m_loop.empty()) Shell("losetup -d " + Quoted(m_loop));
        ::unlink(m_image.c_str());
    }
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // The top of the mounted file system, with a trailing separator.
    const std::string& top() const { return m_top; }

private:
    std::string m_image, m_top, m_loop, m_why;
    bool m_mounted = false;
};

// A user made for one test, with no home folder of its own (or home as its home in the
// password database, made by the test); removed at the end.
class OtherUser {
public:
    explicit OtherUser(const std::string& home = "") {
        if (::geteuid() != 0) return;
        std::random_device random;
        m_name = "qmtest" + std::to_string(::getpid() % 100000) + "x" + std::to_string(random() % 100000);
        const std::string homeOption = home.empty() ? std::string() : "--home-dir " + Quoted(home) + " ";
        if (!Shell("useradd --no-create-home --no-user-group --gid nogroup --shell /usr/sbin/nologin " +
                   homeOption + m_name)) {
            m_name.clear();
            return;
        }
        if (const struct passwd* pw = ::getpwnam(m_name.c_str())) {
            m_uid = pw->pw_uid;
            m_gid = pw->pw_gid;
        }
    }
    ~OtherUser() {
        if (!m_name.empty()) Shell("userdel " + m_name);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ok() const { return !m_name.empty() && m_uid != 0; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // What starts a program as this user: put before the program and its arguments.
    std::vector<std::string> Prefix() const {
        return {"setpriv", "--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid),
                "--init-groups"};
    }
    // Gives the user path and everything below it.
    bool Own(const std::string& path) const {
        return Shell("chown -R " + std::to_string(m_uid) + ":" + std::to_string(m_gid) + " " + Quoted(path));
    }

private:
    std::string m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

}  // namespace quillmar::test
