#include "platform/host/file_identity.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

constexpr size_t digest_unknown = SIZE_MAX; // the file could not be read: timestamps must do

// FNV-1a, 64 bits: enough to tell a rewrite from the bytes that were read.
uint64_t digest_of(const unsigned char* bytes, size_t count) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    return hash;
}

// Whether the file's first bytes are still those that were read; true when they cannot be read
// (a file this user may write but not read), where the timestamps must do.
bool same_bytes(const FileIdentity& loaded, const Place& place) {
    Fd file = open_place_to_read(place);
    std::vector<unsigned char> bytes;
    if (loaded.digest_length == digest_unknown || file.get() < 0 ||
        read_file_head(file.get(), &bytes, loaded.digest_length) < 0) {
        return true;
    }
    return bytes.size() == loaded.digest_length &&
           digest_of(bytes.data(), bytes.size()) == loaded.digest;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileIdentity identity_of(const struct stat& info) {
    return {.exists = true,
            .device = info.st_dev,
            .inode = info.st_ino,
            .size = info.st_size,
            .modified = info.st_mtim,
            .digest = 0,
            .digest_length = digest_unknown};
}

void record_digest(const std::vector<unsigned char>& bytes, FileIdentity* identity) {
    identity->digest = digest_of(bytes.data(), bytes.size());
    identity->digest_length = bytes.size();
}

long read_file_head(int fd, std::vector<unsigned char>* bytes, size_t wanted) {
    bytes->resize(wanted);
    size_t count = 0;
    while (count < wanted) {
        ssize_t n = pread(fd, bytes->data() + count, wanted - count, static_cast<off_t>(count));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        count += static_cast<size_t>(n);
    }
    bytes->resize(count);
    return static_cast<long>(count);
}

bool is_same_file(const FileIdentity& identity, const struct stat& info) {
    return identity.exists && identity.device == info.st_dev && identity.inode == info.st_ino;
}

FileStatus compare_with_loaded(const FileIdentity& loaded, const Place& place) {
    if (!place.exists) {
        return loaded.exists ? file_fault(FileFault::moved) : file_ok;
    }
    if (!loaded.exists) {
        return file_fault(FileFault::changed);
    }
    if (!is_same_file(loaded, place.info)) {
        return file_fault(FileFault::moved);
    }
    FileIdentity now = identity_of(place.info);
    // Not the status change time: a chmod, a chown or a new link leaves the settings as they
    // were, and is often what the operator did to make the save possible.
    if (now.size != loaded.size || !same_time(now.modified, loaded.modified) ||
        !same_bytes(loaded, place)) {
        return file_fault(FileFault::changed);
    }
    return file_ok;
}

} // namespace platform
