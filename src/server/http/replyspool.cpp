#include "replyspool.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace divrin::server {

namespace {

std::string spoolFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A file without a name from its creation on; where the file system has no O_TMPFILE, a named
// one removed at once.
int anonymousFile()
{
    const std::string folder = spoolFolder();
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/divrin-reply-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

} // namespace

int spoolReply(const std::string &reply)
{
    const int fd = anonymousFile();
    if (fd < 0)
        return -1;
    std::size_t written = 0;
    while (written < reply.size()) {
        const ssize_t n = ::write(fd, reply.data() + written, reply.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += std::size_t(n);
    }
    return fd;
}

} // namespace divrin::server
