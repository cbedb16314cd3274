#include "dovrik-sim/DeviceMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace sim {

namespace {

struct Bounds {
    std::uint32_t base;
    std::uint32_t size;
    std::uint8_t fill;
};

Bounds boundsOf(DeviceMemory::Region region) {
    switch (region) {
    case DeviceMemory::Region::Sram:
        return {DeviceMemory::kSramBase, DeviceMemory::kSramSize, 0x00};
    case DeviceMemory::Region::Qspi:
        return {DeviceMemory::kQspiBase, DeviceMemory::kQspiSize, 0xFF};
    }
    return {0, 0, 0};
}

int writeWhole(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int dumpFile(const std::string& dir, const char* name, std::span<const std::uint8_t> data) {
    const std::string path = dir + "/" + name;
    const std::string temp = path + ".tmp";
    platform::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        return errno;
    int err = writeWhole(fd.get(), data);
    if (const int closed = fd.reset(); closed != 0 && err == 0)
        err = closed;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

} // namespace

bool DeviceMemory::contains(Region region, std::uint32_t addr, std::uint32_t length) {
    const Bounds b = boundsOf(region);
    if (addr < b.base)
        return false;
    const std::uint64_t offset = addr - b.base;
    if (length == 0)
        return offset < b.size;
    return offset + length <= b.size;
}

bool DeviceMemory::write(std::uint32_t addr, std::span<const std::uint8_t> data) {
    if (data.size() > UINT32_MAX)
        return false;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (Region region : {Region::Sram, Region::Qspi}) {
        if (!contains(region, addr, length))
            continue;
        const Bounds b = boundsOf(region);
        std::vector<std::uint8_t>& bytes = region == Region::Sram ? sram_ : qspi_;
        const std::size_t offset = addr - b.base;
        if (bytes.size() < offset + data.size())
            bytes.resize(offset + data.size(), b.fill);
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    return false;
}

std::span<const std::uint8_t> DeviceMemory::image(Region region) const {
    return region == Region::Sram ? std::span<const std::uint8_t>(sram_)
                                  : std::span<const std::uint8_t>(qspi_);
}

int DeviceMemory::dump(const std::string& dir) const {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return errno;
    if (const int err = dumpFile(dir, "sram.bin", sram_); err != 0)
        return err;
    return dumpFile(dir, "qspi.bin", qspi_);
}

} // namespace sim
