#include "dovrik-sim/PortLink.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

bool pointsTo(const std::string& path, const std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink() adds no terminating zero, so the string is built from the returned length.
    return n >= 0 && target == std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace

PortLink::~PortLink() {
    remove();
}

int PortLink::create(const std::string& path, const std::string& target) {
    remove();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return EEXIST;
        // A fresh link is renamed over the old one, so the name never dangles in between.
        const std::string temp = path + ".new";
        ::unlink(temp.c_str());
        if (::symlink(target.c_str(), temp.c_str()) != 0)
            return errno;
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return err;
        }
    } else if (::symlink(target.c_str(), path.c_str()) != 0) {
        return errno;
    }
    path_ = path;
    target_ = target;
    return 0;
}

void PortLink::remove() {
    if (path_.empty())
        return;
    if (pointsTo(path_, target_))
        ::unlink(path_.c_str());
    path_.clear();
    target_.clear();
}

} // namespace sim
