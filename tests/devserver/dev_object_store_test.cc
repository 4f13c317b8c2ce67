// The development server's object store as a client downloads from it: a
// stored object goes out from its file as the file is read, never held whole,
// with the answers (ranges, faults) the store has always given.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "devserver/dev_object_store.h"

namespace {

using testing_support::DevObjectStore;
using testing_support::HttpReply;

constexpr char kBucket[] = "devbucket";
constexpr char kObject[] = "large";
// Far more than the socket buffers between the store and a client can hold,
// so what the store has read when the first bytes arrive tells whether it
// read ahead of the client.
constexpr size_t kLarge = size_t{64} << 20;

// Each 8 bytes hold their own offset, so a byte sent from the wrong place shows.
std::string Numbered(size_t size) {
  std::string bytes(size, '\0');
  for (uint64_t at = 0; at + 8 <= size; at += 8)
    std::memcpy(&bytes[at], &at, 8);
  return bytes;
}

// One connection to the store, read only as far as the test asks. Its
// receive buffer is small and fixed, so the store can send only a little
// more than the test has read.
class Client {
 public:
  explicit Client(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int small = 64 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // A store that stops sending fails the test instead of hanging it.
    timeval limit{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Get(const std::string& target, const std::string& range) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!range.empty())
      request += "Range: " + range + "\r\n";
    request += "\r\n";
    return connected_ && send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }

  // The answer's head up to its blank line; empty when the connection ends first.
  std::string Head() {
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill())
        return std::string();
    std::string head = pending_.substr(0, end + 4);
    pending_.erase(0, end + 4);
    // The object's tag is kept apart (it names the stored bytes, not the
    // answer's shape the cases compare): etag() gives it.
    etag_.clear();
    const size_t tag = head.find("\r\nETag: ");
    if (tag != std::string::npos) {
      const size_t line_end = head.find("\r\n", tag + 2);
      etag_ = head.substr(tag + 8, line_end - tag - 8);
      head.erase(tag, line_end - tag);
    }
    return head;
  }
  // The ETag of the last head read; empty when it gave none.
  const std::string& etag() const { return etag_; }

  // Reads up to `count` body bytes (fewer when the connection ends) and
  // compares them with `expected` from `from` on; the count read. `wrong`
  // becomes the body offset of the first byte that differs, if any.
  size_t Body(size_t count, const std::string& expected, size_t from, size_t* wrong) {
    size_t read = 0;
    while (read < count) {
      if (pending_.empty() && !Fill())
        break;
      const size_t n = std::min(count - read, pending_.size());
      const size_t at = from + read;
      if (*wrong == std::string::npos &&
          (at + n > expected.size() || std::memcmp(pending_.data(), expected.data() + at, n) != 0)) {
        size_t i = 0;
        while (at + i < expected.size() && pending_[i] == expected[at + i])
          ++i;
        *wrong = read + i;
      }
      pending_.erase(0, n);
      read += n;
    }
    return read;
  }

  // Whether the store closed the connection, with nothing more sent.
  bool Ended() { return pending_.empty() && !Fill() && closed_; }

 private:
  bool Fill() {
    char buffer[64 * 1024];
    ssize_t n;
    do {
      n = recv(fd_, buffer, sizeof(buffer), 0);
    } while (n < 0 && errno == EINTR);
    closed_ = n == 0;
    if (n <= 0)
      return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  const int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string pending_;
  std::string etag_;
};

class DevObjectStoreDownload : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.Start());
    ASSERT_TRUE(store_.Put(kBucket, kObject, content_));
  }

  std::string Target() const { return std::string("/") + kBucket + "/" + kObject; }

  DevObjectStore store_;
  const std::string content_ = Numbered(kLarge);
};

const std::string kWholeHead = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLarge) +
                               "\r\nContent-Type: application/octet-stream\r\n\r\n";

TEST_F(DevObjectStoreDownload, ALargeObjectGoesOutAsItsFileIsRead) {
  Client client(store_.http().port());
  ASSERT_TRUE(client.Get(Target(), ""));
  EXPECT_EQ(client.Head(), kWholeHead);
  EXPECT_EQ(client.etag().substr(0, 1), "\"") << "the stored object names itself";
  size_t wrong = std::string::npos;
  ASSERT_EQ(client.Body(1, content_, 0, &wrong), 1u);
  // The client has taken one byte: the store has read no more of the file
  // than the socket buffers hold.
  EXPECT_LT(store_.download_bytes_read(), static_cast<int64_t>(kLarge))
      << "the whole object was read before its first byte went out";
  EXPECT_EQ(client.Body(kLarge - 1, content_, 1, &wrong), kLarge - 1);
  EXPECT_EQ(wrong, std::string::npos);

  // Ranges and the tests' faults, each on its own connection, as before.
  const std::string size = std::to_string(kLarge);
  const size_t from = 40000000;
  struct Case {
    const char* what;
    std::string range;
    std::function<void(HttpReply&)> adjust;
    std::string head;
    size_t body_from;
    size_t body_length;
    bool ends;  // the store closes the connection after the body
  } cases[] = {
      {"a range to the end", "bytes=" + std::to_string(from) + "-", nullptr,
       "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kLarge - from) + "\r\nContent-Range: bytes " +
           std::to_string(from) + "-" + std::to_string(kLarge - 1) + "/" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       from, kLarge - from, false},
      {"a range with an end, served to the object's end", "bytes=1000-1999", nullptr,
       "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kLarge - 1000) +
           "\r\nContent-Range: bytes 1000-" + std::to_string(kLarge - 1) + "/" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       1000, kLarge - 1000, false},
      // No byte starts there: unsatisfiable, not an empty part that claims one.
      {"a range from the object's size", "bytes=" + size + "-", nullptr,
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       0, 0, false},
      {"a range past the end", "bytes=" + std::to_string(kLarge + 1) + "-", nullptr,
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       0, 0, false},
      {"a range ignored", "bytes=5000-", [](HttpReply& reply) { reply.honour_range = false; }, kWholeHead, 0, kLarge,
       false},
      {"another range than asked", "bytes=5000000-", [](HttpReply& reply) { reply.range_shift = -1000; },
       "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kLarge - 4999000) +
           "\r\nContent-Range: bytes 4999000-" + std::to_string(kLarge - 1) + "/" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       4999000, kLarge - 4999000, false},
      {"a drop midway", "", [](HttpReply& reply) { reply.drop_after_body_bytes = 1 << 20; },
       "HTTP/1.1 200 OK\r\nContent-Length: " + size +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n",
       0, 1 << 20, true},
      {"a slow body", "bytes=" + std::to_string(kLarge - 100000) + "-",
       [](HttpReply& reply) { reply.chunk_size = 30000; },
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 100000\r\nContent-Range: bytes " +
           std::to_string(kLarge - 100000) + "-" + std::to_string(kLarge - 1) + "/" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       kLarge - 100000, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.adjust)
      store_.AdjustNextDownload(c.adjust);
    Client ranged(store_.http().port());
    ASSERT_TRUE(ranged.Get(Target(), c.range));
    EXPECT_EQ(ranged.Head(), c.head);
    size_t differs = std::string::npos;
    EXPECT_EQ(ranged.Body(c.body_length, content_, c.body_from, &differs), c.body_length);
    EXPECT_EQ(differs, std::string::npos);
    if (c.ends) {
      EXPECT_TRUE(ranged.Ended());
    }
  }
}

TEST_F(DevObjectStoreDownload, AFileThatCannotBeReadIsNeverSentAsOtherBytes) {
  const std::string path = store_.ObjectPath(kBucket, kObject);
  // What happens to the object's file once the first bytes went out.
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    size_t most;   // body bytes the client may get
    bool whole;    // whether it gets all of them
  } cases[] = {
      // The bytes the store has not read yet are gone: the answer ends short.
      {"the file is cut to half", [&] { ASSERT_EQ(truncate(path.c_str(), kLarge / 2), 0); }, kLarge / 2, false},
      // Stored again: the download goes on with the bytes it announced.
      {"the object is stored again", [&] { ASSERT_TRUE(store_.Put(kBucket, kObject, "other")); }, kLarge, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store_.Put(kBucket, kObject, content_));
    Client client(store_.http().port());
    ASSERT_TRUE(client.Get(Target(), ""));
    EXPECT_EQ(client.Head(), kWholeHead);
    size_t wrong = std::string::npos;
    ASSERT_EQ(client.Body(1, content_, 0, &wrong), 1u);
    c.meanwhile();
    const size_t got = 1 + client.Body(kLarge - 1, content_, 1, &wrong);
    EXPECT_EQ(wrong, std::string::npos);
    if (c.whole) {
      EXPECT_EQ(got, kLarge);
    } else {
      EXPECT_LE(got, c.most);
      EXPECT_TRUE(client.Ended());
    }
  }

  // A file that cannot be opened is not answered as an empty object.
  ASSERT_EQ(unlink(path.c_str()), 0);
  Client client(store_.http().port());
  ASSERT_TRUE(client.Get(Target(), ""));
  EXPECT_EQ(client.Head(), "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 11\r\n\r\n");
}

// The object is what the store recorded: a file found with fewer bytes before
// the download starts lost some of them, and is an error rather than a
// smaller object; one found longer is answered at the recorded size.
TEST_F(DevObjectStoreDownload, AnObjectIsAnsweredAtTheSizeTheStoreRecorded) {
  const std::string path = store_.ObjectPath(kBucket, kObject);
  const std::string error = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 11\r\n\r\n";
  const std::string size = std::to_string(kLarge);
  struct Case {
    const char* what;
    off_t file_size;  // what the file holds when the download starts
    std::string range;
    std::string head;
    size_t body_from;
    size_t body_length;
  } cases[] = {
      {"the file lost its last byte", static_cast<off_t>(kLarge - 1), "", error, 0, 0},
      {"the file lost its second half", static_cast<off_t>(kLarge / 2), "", error, 0, 0},
      {"the file is empty", 0, "", error, 0, 0},
      {"a range of a file that lost its end", static_cast<off_t>(kLarge / 2), "bytes=1000-", error, 0, 0},
      {"the file has grown", static_cast<off_t>(kLarge + 4096), "", kWholeHead, 0, kLarge},
      {"a range from the recorded size of a file that has grown", static_cast<off_t>(kLarge + 4096),
       "bytes=" + size + "-",
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */" + size +
           "\r\nContent-Type: application/octet-stream\r\n\r\n",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store_.Put(kBucket, kObject, content_));
    ASSERT_EQ(truncate(path.c_str(), c.file_size), 0);
    Client client(store_.http().port());
    ASSERT_TRUE(client.Get(Target(), c.range));
    EXPECT_EQ(client.Head(), c.head);
    size_t wrong = std::string::npos;
    EXPECT_EQ(client.Body(c.body_length, content_, c.body_from, &wrong), c.body_length);
    EXPECT_EQ(wrong, std::string::npos);
  }
}

}  // namespace
