#include "ws_server.h"

#include <libwebsockets.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kSocketPath[] = "/skeletons";
constexpr size_t kHeaderBufferBytes = 1024;  // the page's response headers
constexpr size_t kOriginBytes = 256;         // longer Origin headers are refused

int ServiceCallback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  lws_context* context = lws_get_context(wsi);
  auto* server = context != nullptr ? static_cast<WsServer*>(lws_context_user(context)) : nullptr;
  if (server == nullptr) return lws_callback_http_dummy(wsi, reason, user, in, len);
  return server->Dispatch(wsi, static_cast<int>(reason), user, in, len);
}

const lws_protocols kProtocols[] = {
    // The first protocol also answers plain HTTP and the clients that name no subprotocol.
    {"posewire-skeletons", ServiceCallback, sizeof(WsServer::Client), WsServer::kMaxClientMessageBytes, 0,
     nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void LogLine(int, const char* line) { std::fprintf(stderr, "posewire-stream: websocket: %s", line); }

// "http://HOST:PORT", bracketing an IPv6 address.
std::string Origin(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

bool WsServer::Start(const Options& options, std::string& error) {
  options_ = options;
  lws_set_log_level(LLL_ERR, LogLine);
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = options.port;
  info.iface = options_.bind.c_str();
  info.user = this;
  // Text must be UTF-8 (a client sending anything else is closed); the listening socket is the
  // only one, bound to the one address asked for.
  info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
  info.gid = -1;
  info.uid = -1;
  info.max_http_header_data = 2048;
  info.timeout_secs = 10;
  info.server_string = "posewire-stream";
  info.protocols = kProtocols;
  context_ = lws_create_context(&info);
  if (context_ == nullptr) {
    error = "cannot listen on " + options_.bind + " port " + std::to_string(options.port) +
            " (in use, or not an address of this machine?)";
    return false;
  }
  port_ = lws_get_vhost_listen_port(lws_get_vhost_by_name(context_, "default"));
  allowedOrigins_ = {Origin("127.0.0.1", port_), Origin("localhost", port_), Origin("::1", port_)};
  if (options_.bind != "0.0.0.0" && options_.bind != "::")
    allowedOrigins_.push_back(Origin(options_.bind, port_));
  for (const std::string& o : options_.origins) allowedOrigins_.push_back(o);

  // The service thread takes no signals: they are the tracking thread's, to end the program.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread(&WsServer::Serve, this);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return true;
}

void WsServer::Serve() {
  for (;;) {
    {
      checked::LockGuard lock(mutex_);
      if (stopping_) break;
    }
    if (lws_service(context_, 0) < 0) break;
  }
  SendLastAndClose();
  checked::LockGuard lock(mutex_);
  served_ = true;
}

void WsServer::SendLastAndClose() {
  // Clients answer a close at once; one that does not is not waited for longer than this.
  constexpr auto kLongestEnd = std::chrono::seconds(1);
  ending_ = true;
  // A client still taking an earlier frame gets the last one once that has gone: it is asked to
  // write, not dropped. One that does not read is closed with the context after the limit.
  for (Client* client : admitted_) lws_callback_on_writable(client->wsi);
  const auto end = std::chrono::steady_clock::now() + kLongestEnd;
  while (!admitted_.empty() && std::chrono::steady_clock::now() < end)
    if (lws_service(context_, 0) < 0) return;
}

void WsServer::Publish(const std::string& json) {
  auto frame = std::make_shared<const std::string>(json);
  {
    checked::LockGuard lock(mutex_);
    newest_ = std::move(frame);
    ++newestNumber_;
  }
  lws_cancel_service(context_);
}

void WsServer::Stop() {
  if (context_ == nullptr) return;
  {
    checked::LockGuard lock(mutex_);
    stopping_ = true;
  }
  // Woken every few ms: libwebsockets may sleep until a client does something, and the end must not
  // wait on clients (SendLastAndClose's own limit is checked when it wakes).
  constexpr auto kWakeEvery = std::chrono::milliseconds(20);
  for (;;) {
    lws_cancel_service(context_);
    {
      checked::LockGuard lock(mutex_);
      if (served_) break;
    }
    std::this_thread::sleep_for(kWakeEvery);
  }
  if (thread_.joinable()) thread_.join();
  lws_context_destroy(context_);
  context_ = nullptr;
}

int WsServer::Dispatch(lws* wsi, int reasonNumber, void* user, void* in, size_t len) {
  auto* client = static_cast<Client*>(user);
  switch (static_cast<lws_callback_reasons>(reasonNumber)) {
    case LWS_CALLBACK_HTTP:
      return OnHttp(wsi, static_cast<const char*>(in));

    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return Admit(wsi) ? 0 : 1;

    case LWS_CALLBACK_ESTABLISHED: {
      client->wsi = wsi;
      client->admitted = true;
      ++clients_;
      admitted_.push_back(client);
      // What a client that stops reading holds up in the kernel; the rest it skips.
      const int bytes = kClientSendBufferBytes;
      setsockopt(lws_get_socket_fd(wsi), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
      lws_callback_on_writable(wsi);
      return 0;
    }

    case LWS_CALLBACK_CLOSED:
      if (client != nullptr && client->admitted) {
        client->admitted = false;
        --clients_;
        admitted_.erase(std::find(admitted_.begin(), admitted_.end(), client));
      }
      return 0;

    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      // A new frame (or the stop): every client that is ready gets it.
      lws_callback_on_writable_all_protocol(lws_get_context(wsi), lws_get_protocol(wsi));
      return 0;

    case LWS_CALLBACK_SERVER_WRITEABLE:
      return OnWritable(wsi, *client);

    case LWS_CALLBACK_RECEIVE:
      // The socket streams one way. Small text (a page saying hello) is let be; anything else
      // ends the client.
      if (lws_frame_is_binary(wsi)) {
        static const char kWhy[] = "binary messages are not taken";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)), sizeof kWhy - 1);
        return -1;
      }
      client->messageBytes += len;
      if (client->messageBytes + lws_remaining_packet_payload(wsi) > kMaxClientMessageBytes) {
        static const char kWhy[] = "message too large";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)), sizeof kWhy - 1);
        return -1;
      }
      if (lws_is_final_fragment(wsi)) client->messageBytes = 0;
      return 0;

    default:
      return lws_callback_http_dummy(wsi, static_cast<lws_callback_reasons>(reasonNumber), user, in, len);
  }
}

bool WsServer::Admit(lws* wsi) {
  char uri[64] = "";
  if (lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) >= static_cast<int>(sizeof uri) ||
      lws_hdr_copy(wsi, uri, sizeof uri, WSI_TOKEN_GET_URI) < 0 || std::strcmp(uri, kSocketPath) != 0)
    return false;
  // Browsers always send an Origin: a page from elsewhere is refused. Programs that send none
  // (scripts, tools) are let in; they could connect to anything on this machine anyway.
  const int originLength = lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN);
  if (originLength > 0) {
    char origin[kOriginBytes];
    if (originLength >= static_cast<int>(sizeof origin) ||
        lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) < 0)
      return false;
    bool allowed = false;
    for (const std::string& o : allowedOrigins_) allowed = allowed || o == origin;
    if (!allowed) return false;
  }
  return clients_ < kMaxClients;
}

int WsServer::OnWritable(lws* wsi, Client& client) {
  std::shared_ptr<const std::string> frame;
  uint64_t number;
  {
    checked::LockGuard lock(mutex_);
    frame = newest_;
    number = newestNumber_;
  }
  if (frame != nullptr && number != client.sent && Send(wsi, *frame) < 0) return -1;
  client.sent = number;
  if (ending_) {
    static const char kWhy[] = "the stream has ended";
    lws_close_reason(wsi, LWS_CLOSE_STATUS_GOINGAWAY,
                     reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)), sizeof kWhy - 1);
    return -1;
  }
  return 0;
}

int WsServer::Send(lws* wsi, const std::string& frame) {
  // libwebsockets writes the frame header in front of the payload, and keeps what the socket did
  // not take to send on its own before the next writable callback.
  scratch_.resize(LWS_PRE + frame.size());
  std::memcpy(scratch_.data() + LWS_PRE, frame.data(), frame.size());
  const int written = lws_write(wsi, scratch_.data() + LWS_PRE, frame.size(), LWS_WRITE_TEXT);
  return written < static_cast<int>(frame.size()) ? -1 : 0;
}

int WsServer::OnHttp(lws* wsi, const char* uri) {
  // Only GET / : the page. Anything else, the socket's path included, is not found.
  const bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
  if (!get || uri == nullptr || std::strcmp(uri, "/") != 0) {
    if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr)) return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }
  const std::string& page = options_.page;
  std::vector<unsigned char> buffer(LWS_PRE + kHeaderBufferBytes + page.size());
  unsigned char* start = buffer.data() + LWS_PRE;
  unsigned char* p = start;
  unsigned char* end = start + kHeaderBufferBytes;
  auto header = [&](const char* name, const char* value) {
    return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                       reinterpret_cast<const unsigned char*>(value),
                                       static_cast<int>(std::strlen(value)), &p, end) == 0;
  };
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, "text/html; charset=utf-8", page.size(), &p, end) ||
      !header(
          "content-security-policy:",
          "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'") ||
      !header("x-content-type-options:", "nosniff") || !header("cache-control:", "no-store") ||
      lws_finalize_write_http_header(wsi, start, &p, end))
    return -1;
  std::memcpy(start, page.data(), page.size());
  if (lws_write(wsi, start, page.size(), LWS_WRITE_HTTP_FINAL) != static_cast<int>(page.size())) return -1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}
