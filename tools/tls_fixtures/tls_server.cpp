/*
 * Runs the server side of TLS in memory over a socket the caller owns. OpenSSL reads records from
 * the in_ memory BIO and writes to out_: fill moves socket bytes into in_, and flush sends out_ to
 * the socket, optionally in paced pieces. handshake, receive, send, renegotiate and closeNotify
 * each drive OpenSSL and then flush whatever it produced. Waits go through waitForSocket, which
 * polls for kPollSlice milliseconds and then asks keepGoing. A session made from an invalid
 * context keeps ssl_ null, and all its operations fail.
 */
#include "tools/tls_fixtures/tls_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace repository::fixtures {

namespace {

constexpr int kPollSlice = 20;  // milliseconds between two looks at the caller's keep-going test
// The largest piece taken from out_ per send, and the largest chunk handed to SSL_write_ex.
constexpr std::size_t kSendPiece = 256 * 1024;

// Installs the chain (its first certificate is the server's own) and the key.
bool useCredentials(SSL_CTX* context, const Credentials& credentials, int padding) {
  BIO* chain =
      BIO_new_mem_buf(credentials.chain.data(), static_cast<int>(credentials.chain.size()));
  bool done = chain != nullptr;
  X509* leaf = done ? PEM_read_bio_X509(chain, nullptr, nullptr, nullptr) : nullptr;
  done = leaf != nullptr && SSL_CTX_use_certificate(context, leaf) == 1;
  while (done) {
    X509* next = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr);
    if (next == nullptr) break;
    // add0 takes ownership of each intermediate, so none is freed here. add1 only adds a reference
    // to the leaf, so with padding 2 the chain reads leaf, intermediates, leaf, leaf, and the leaf
    // is freed once below.
    done = SSL_CTX_add0_chain_cert(context, next) == 1;
  }
  for (int i = 0; done && i < padding; ++i)
    done = SSL_CTX_add1_chain_cert(context, leaf) == 1;
  X509_free(leaf);
  BIO_free(chain);
  BIO* keyText = BIO_new_mem_buf(credentials.key.data(), static_cast<int>(credentials.key.size()));
  EVP_PKEY* key =
      keyText != nullptr ? PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr) : nullptr;
  done = done && key != nullptr && SSL_CTX_use_PrivateKey(context, key) == 1;
  EVP_PKEY_free(key);
  BIO_free(keyText);
  // Reading past the last PEM certificate leaves an error in the queue; clearing it keeps stale
  // errors from misleading a later SSL_get_error.
  ERR_clear_error();
  return done;
}

}  // namespace

TlsServerContext::TlsServerContext(const TlsServerOptions& options) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) return;
  bool ready = useCredentials(context, options.credentials, options.paddingCertificates);
  if (options.minVersion != 0) ready &= SSL_CTX_set_min_proto_version(context, options.minVersion);
  if (options.maxVersion != 0) ready &= SSL_CTX_set_max_proto_version(context, options.maxVersion);
  // Any upper bound below TLS 1.2, however low the minimum, drops the security level to 0.
  if (options.maxVersion != 0 && options.maxVersion < TLS1_2_VERSION) {
    // The old protocols sign with digests that the default security level refuses.
    SSL_CTX_set_security_level(context, 0);
    ready &= SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0") == 1;
  }
  if (options.requireClientCertificate)
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  // On any failure context_ stays null, so valid() reports false and sessions refuse to start.
  if (!ready) {
    SSL_CTX_free(context);
    return;
  }
  context_ = context;
}

TlsServerContext::~TlsServerContext() {
  SSL_CTX_free(context_);
}

TlsServerSession::TlsServerSession(const TlsServerContext& context, int fd, KeepGoing keepGoing)
    : fd_(fd), keepGoing_(std::move(keepGoing)) {
  if (!context.valid()) return;
  ssl_ = SSL_new(context.context());
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  // The OpenSSL free functions accept null, so whatever was allocated is released together.
  if (ssl_ == nullptr || in_ == nullptr || out_ == nullptr) {
    SSL_free(ssl_);
    BIO_free(in_);
    BIO_free(out_);
    ssl_ = nullptr;
    return;
  }
  // An empty input asks for more rather than ending the stream; the client's close ends it.
  BIO_set_mem_eof_return(in_, -1);
  // ssl_ now owns both BIOs, so the destructor's SSL_free releases them too.
  SSL_set_bio(ssl_, in_, out_);
  SSL_set_accept_state(ssl_);
}

TlsServerSession::~TlsServerSession() {
  SSL_free(ssl_);
}

void TlsServerSession::pace(std::size_t bytes, std::chrono::milliseconds pause) {
  paceBytes_ = bytes;
  pause_ = pause;
}

bool TlsServerSession::waitForSocket(short events) {
  pollfd entry{fd_, events, 0};
  ::poll(&entry, 1, kPollSlice);
  return keepGoing_();
}

bool TlsServerSession::fill() {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got > 0) {
      BIO_write(in_, buffer, static_cast<int>(got));
      continue;
    }
    if (got == 0) {
      // After the client closes, an empty in_ reports end of stream instead of asking for more, so
      // OpenSSL sees the end.
      BIO_set_mem_eof_return(in_, 0);
      return false;
    }
    // True means "nothing more for now" on the non-blocking socket; any other error counts as the
    // client gone.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

bool TlsServerSession::flush() {
  std::unique_ptr<char[]> piece(new char[kSendPiece]);
  while (BIO_ctrl_pending(out_) > 0) {
    // Pieces are the paced size capped at kSendPiece, or kSendPiece when unpaced; pace(1, 100ms)
    // sends one byte per piece.
    const int size =
        static_cast<int>(paceBytes_ > 0 ? std::min(paceBytes_, kSendPiece) : kSendPiece);
    const int taken = BIO_read(out_, piece.get(), size);
    for (std::string_view bytes(piece.get(), static_cast<std::size_t>(std::max(taken, 0)));
         !bytes.empty();) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!waitForSocket(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    // The pause comes only between pieces, never after the last, and is slept in kPollSlice slices
    // so keepGoing is checked; a 100 ms pause is five 20 ms sleeps.
    if (paceBytes_ > 0 && BIO_ctrl_pending(out_) > 0) {
      for (auto waited = std::chrono::milliseconds(0); waited < pause_;
           waited += std::chrono::milliseconds(kPollSlice)) {
        if (!keepGoing_()) return false;
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(kPollSlice), pause_));
      }
    }
  }
  return true;
}

bool TlsServerSession::handshake() {
  if (ssl_ == nullptr) return false;
  for (;;) {
    const int result = SSL_do_handshake(ssl_);
    const int error = SSL_get_error(ssl_, result);
    ERR_clear_error();
    // OpenSSL may produce records even while it waits to read, so each step flushes before its
    // result is judged.
    if (!flush()) return false;
    if (result == 1) return true;
    if (error != SSL_ERROR_WANT_READ) return false;
    // The socket is read only once in_ is drained, and waited on only if reading brought nothing.
    if (BIO_ctrl_pending(in_) == 0) {
      if (!fill()) return false;
      if (BIO_ctrl_pending(in_) == 0 && !waitForSocket(POLLIN)) return false;
    }
  }
}

std::string TlsServerSession::serverName() const {
  const char* name =
      ssl_ != nullptr ? SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name) : nullptr;
  return name != nullptr ? name : "";
}

long TlsServerSession::receive(char* buffer, std::size_t size) {
  if (ssl_ == nullptr) return kFailed;
  // Reading the socket first puts every record that has arrived in in_ before SSL_read_ex; false
  // means the client closed.
  const bool open = fill();
  std::size_t got = 0;
  const int result = SSL_read_ex(ssl_, buffer, size, &got);
  const int error = SSL_get_error(ssl_, result);
  ERR_clear_error();
  if (!flush()) return kFailed;
  if (result == 1) return static_cast<long>(got);
  // ZERO_RETURN is the client's close_notify; once the socket has closed, any error but want-read
  // also counts as closed, which covers a client that left without close_notify.
  if (error == SSL_ERROR_ZERO_RETURN || (!open && error != SSL_ERROR_WANT_READ)) return kClosed;
  // Want-read with the socket open means nothing yet; after the socket closed it means closed.
  return error == SSL_ERROR_WANT_READ ? (open ? kNothingYet : kClosed) : kFailed;
}

bool TlsServerSession::send(std::string_view bytes) {
  if (ssl_ == nullptr) return false;
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kSendPiece);
    std::size_t written = 0;
    if (SSL_write_ex(ssl_, bytes.data(), size, &written) != 1) {
      ERR_clear_error();
      // Whatever OpenSSL produced before failing, such as an alert, is still sent.
      flush();
      return false;
    }
    bytes.remove_prefix(written);
    // Flushing after each chunk keeps out_ to about one chunk's records.
    if (!flush()) return false;
  }
  return true;
}

bool TlsServerSession::renegotiate() {
  // SSL_renegotiate only schedules the request, and SSL_do_handshake sends it; the flush puts it
  // on the socket.
  if (ssl_ == nullptr || SSL_renegotiate(ssl_) != 1 || SSL_do_handshake(ssl_) != 1 || !flush()) {
    ERR_clear_error();
    return false;
  }
  // The client's answer comes with the next records it sends.
  char ignored[1024];
  while (SSL_renegotiate_pending(ssl_) == 1) {
    // receive feeds the client's handshake records to OpenSSL; any application data read meanwhile
    // is discarded.
    const long got = receive(ignored, sizeof ignored);
    if (got == kClosed || got == kFailed) return false;
    if (got == kNothingYet && !waitForSocket(POLLIN)) return false;
  }
  return true;
}

void TlsServerSession::closeNotify() {
  if (ssl_ == nullptr) return;
  // The result is not examined: close_notify is queued and flushed without waiting for the
  // client's own.
  SSL_shutdown(ssl_);
  ERR_clear_error();
  flush();
}

}  // namespace repository::fixtures
