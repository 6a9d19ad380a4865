#include "repository/platform/tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace repository {

namespace {

// A certificate chain longer than this fails the handshake before it is held: a server cannot
// make the client take megabytes for it.
constexpr long kMaxCertificateChainBytes = 100 * 1024;

// One SSL_read brings at most one record; the read-ahead buffer lets one receive bring many.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

// The socket as OpenSSL sees it: our own BIO, so that a write to a peer that has gone is an error
// and never SIGPIPE (send with MSG_NOSIGNAL), and so that the first bytes the server sent are at
// hand to tell what it speaks when the handshake fails.
struct TlsSession::Socket {
  int fd;
  bool ended = false;  // the peer closed its side
  std::size_t received = 0;
  unsigned char first[5] = {};

  std::string_view firstBytes() const {
    return {reinterpret_cast<const char*>(first), std::min(received, sizeof first)};
  }
};

namespace {

int socketRead(BIO* bio, char* out, int size) {
  auto* socket = static_cast<TlsSession::Socket*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t got = ::recv(socket->fd, out, static_cast<std::size_t>(size), 0);
  if (got > 0) {
    for (ssize_t i = 0; i < got && socket->received + i < sizeof socket->first; ++i)
      socket->first[socket->received + i] = static_cast<unsigned char>(out[i]);
    socket->received += static_cast<std::size_t>(got);
    return static_cast<int>(got);
  }
  if (got == 0) {
    socket->ended = true;
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
  return -1;
}

int socketWrite(BIO* bio, const char* bytes, int size) {
  auto* socket = static_cast<TlsSession::Socket*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t sent = ::send(socket->fd, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<int>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
  return -1;
}

long socketControl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;  // nothing is buffered here
    case BIO_CTRL_EOF:
      return static_cast<TlsSession::Socket*>(BIO_get_data(bio))->ended ? 1 : 0;
    default:
      return 0;
  }
}

BIO_METHOD* socketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket");
    if (made != nullptr) {
      BIO_meth_set_read(made, socketRead);
      BIO_meth_set_write(made, socketWrite);
      BIO_meth_set_ctrl(made, socketControl);
    }
    return made;
  }();
  return method;
}

SSL_CTX* makeClientContext() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // A server that asks to renegotiate is refused: the client has nothing to gain from it.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  SSL_CTX_set_max_cert_list(context, kMaxCertificateChainBytes);
  SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, kReadAheadBytes);
  // A trust store that cannot be read leaves nothing trusted, so every server then fails.
  SSL_CTX_set_default_verify_paths(context);
  ERR_clear_error();
  return context;
}

bool isIpv4Address(const std::string& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

std::int64_t secondsOf(const ASN1_TIME* time) {
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return 0;
  return static_cast<std::int64_t>(::timegm(&parts));
}

std::string commonName(const X509_NAME* name) {
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<std::size_t>(ASN1_STRING_length(value)));
}

std::string wholeName(const X509_NAME* name) {
  char buffer[256];
  return X509_NAME_oneline(name, buffer, sizeof buffer) != nullptr ? buffer : "";
}

std::vector<std::string> namesOf(X509* certificate) {
  std::vector<std::string> names;
  auto* alternatives = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
    if (name->type == GEN_DNS) {
      const ASN1_STRING* dns = name->d.dNSName;
      names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                         static_cast<std::size_t>(ASN1_STRING_length(dns)));
    } else if (name->type == GEN_IPADD && ASN1_STRING_length(name->d.iPAddress) == 4) {
      char text[INET_ADDRSTRLEN];
      if (::inet_ntop(AF_INET, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text))
        names.emplace_back(text);
    }
  }
  GENERAL_NAMES_free(alternatives);
  if (names.empty()) {
    std::string common = commonName(X509_get_subject_name(certificate));
    if (!common.empty()) names.push_back(std::move(common));
  }
  return names;
}

TlsError errorOfVerification(long code) {
  switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TlsError::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TlsError::CertificateNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TlsError::CertificateWrongHost;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return TlsError::CertificateUntrusted;
    default:
      return TlsError::CertificateRejected;
  }
}

// OpenSSL's text for the oldest error of this thread's queue, which is the cause; the queue is
// left empty.
std::string takeErrorText() {
  const unsigned long error = ERR_peek_error();
  ERR_clear_error();
  if (error == 0) return {};
  const char* reason = ERR_reason_error_string(error);
  return reason != nullptr ? reason : "error " + std::to_string(ERR_GET_REASON(error));
}

}  // namespace

std::shared_ptr<const TlsTrust> TlsTrust::system() {
  static const std::shared_ptr<const TlsTrust> trust(new TlsTrust(makeClientContext()));
  return trust;
}

std::shared_ptr<const TlsTrust> TlsTrust::systemAnd(std::string_view pem) {
  std::shared_ptr<const TlsTrust> trust(new TlsTrust(makeClientContext()));
  if (trust->context_ == nullptr) return nullptr;
  BIO* source = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509_STORE* store = SSL_CTX_get_cert_store(trust->context_);
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(source, nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, certificate);
    X509_free(certificate);
  }
  BIO_free(source);
  ERR_clear_error();  // the end of the PEM text
  return added > 0 ? trust : nullptr;
}

TlsTrust::~TlsTrust() {
  SSL_CTX_free(context_);
}

TlsSession::TlsSession(const TlsTrust& trust, int fd, const std::string& host)
    : socket_(std::make_unique<Socket>(Socket{fd})) {
  ERR_clear_error();
  BIO_METHOD* method = socketMethod();
  if (trust.context() == nullptr || method == nullptr) return;
  ssl_ = SSL_new(trust.context());
  BIO* bio = BIO_new(method);
  if (ssl_ == nullptr || bio == nullptr) {
    BIO_free(bio);
    return;
  }
  BIO_set_data(bio, socket_.get());
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_app_data(ssl_, this);
  SSL_set_verify(ssl_, SSL_VERIFY_PEER, &TlsSession::noteVerification);
  SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const bool named = isIpv4Address(host)
                         ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1
                         : SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 &&
                               SSL_set1_host(ssl_, host.c_str()) == 1;
  if (!named) {
    // A session that could not be told whom to expect must not talk to anyone.
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  ERR_clear_error();
}

TlsSession::~TlsSession() {
  SSL_free(ssl_);
}

int TlsSession::noteVerification(int verified, x509_store_ctx_st* store) {
  if (verified == 1) return verified;
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* session = ssl != nullptr ? static_cast<TlsSession*>(SSL_get_app_data(ssl)) : nullptr;
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (session != nullptr && !session->certificateRecorded_ && certificate != nullptr) {
    session->certificateRecorded_ = true;
    CertificateFacts& facts = session->certificate_;
    facts.verifyError = X509_STORE_CTX_get_error(store);
    facts.verifyText = X509_verify_cert_error_string(facts.verifyError);
    facts.names = namesOf(certificate);
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    facts.issuer = commonName(issuer);
    if (facts.issuer.empty()) facts.issuer = wholeName(issuer);
    facts.notBefore = secondsOf(X509_get0_notBefore(certificate));
    facts.notAfter = secondsOf(X509_get0_notAfter(certificate));
    facts.selfSigned = X509_NAME_cmp(X509_get_subject_name(certificate), issuer) == 0;
  }
  return verified;
}

TlsSession::Io TlsSession::handshake() {
  if (ssl_ == nullptr) {
    error_ = TlsError::HandshakeFailed;
    detail_ = "the TLS session could not be set up";
    return Io::Error;
  }
  ERR_clear_error();
  const int result = SSL_connect(ssl_);
  if (result == 1) {
    handshakeDone_ = true;
    return Io::Done;
  }
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
      return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return Io::WantWrite;
    default:
      classifyHandshakeFailure();
      return Io::Error;
  }
}

TlsSession::Io TlsSession::read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (ssl_ == nullptr || !handshakeDone_) return Io::Error;
  // An end met after some data is told at the next call, with the data handed out first.
  if (ending_ != Io::Done) return ending_;
  while (got < size) {
    ERR_clear_error();
    std::size_t read = 0;
    const int result = SSL_read_ex(ssl_, buffer + got, size - got, &read);
    if (result == 1) {
      got += read;
      continue;
    }
    const Io io = failed(result);
    if (got == 0) return io;
    if (io == Io::Closed || io == Io::Error) ending_ = io;
    break;
  }
  return Io::Done;
}

TlsSession::Io TlsSession::write(std::string_view bytes, std::size_t& put) {
  put = 0;
  if (ssl_ == nullptr || !handshakeDone_) return Io::Error;
  ERR_clear_error();
  const int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &put);
  return result == 1 ? Io::Done : failed(result);
}

// What a call that did not succeed means; for an end or an error, error() and detail() say why.
TlsSession::Io TlsSession::failed(int result) {
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
      return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
      ERR_clear_error();
      return Io::Closed;
    case SSL_ERROR_SSL:
      if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        error_ = TlsError::Truncated;
        ERR_clear_error();
        return Io::Error;
      }
      error_ = TlsError::Failed;
      detail_ = takeErrorText();
      return Io::Error;
    default:  // SSL_ERROR_SYSCALL and the rest: the connection failed under TLS
      error_ = socket_->ended ? TlsError::Truncated : TlsError::ConnectionLost;
      detail_ = takeErrorText();
      if (detail_.empty() && errno != 0) detail_ = std::strerror(errno);
      return Io::Error;
  }
}

// Tells why the handshake failed, from the verification, the first bytes the server sent and
// OpenSSL's reason, in that order.
void TlsSession::classifyHandshakeFailure() {
  const std::string_view first = socket_->firstBytes();
  const long verification = SSL_get_verify_result(ssl_);
  if (certificateRecorded_) {
    error_ = errorOfVerification(certificate_.verifyError);
  } else if (verification != X509_V_OK) {
    error_ = errorOfVerification(verification);
    certificate_.verifyError = static_cast<int>(verification);
    certificate_.verifyText = X509_verify_cert_error_string(verification);
  } else if (socket_->received == 0 && socket_->ended) {
    error_ = TlsError::NoAnswer;
  } else if (first.substr(0, 5) == "HTTP/") {
    error_ = TlsError::PlainHttp;
  } else if (!first.empty() &&
             ((first[0] != 0x15 && first[0] != 0x16) || (first.size() > 1 && first[1] != 0x03))) {
    // Every TLS server's first record is a handshake or an alert, of a TLS version.
    error_ = TlsError::NotTls;
  } else {
    const int reason = ERR_GET_REASON(ERR_peek_error());
    const bool tooOld = reason == SSL_R_UNSUPPORTED_PROTOCOL ||
                        reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION ||
                        reason == SSL_R_NO_PROTOCOLS_AVAILABLE;
    error_ = tooOld ? TlsError::ProtocolTooOld : TlsError::HandshakeFailed;
  }
  detail_ = takeErrorText();
}

}  // namespace repository
