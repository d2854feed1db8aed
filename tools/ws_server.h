// posewire-stream's web side, on libwebsockets: one port serving the page at / and a WebSocket at
// /skeletons that sends every client the newest frame's JSON.
//
// Threads: the tracking thread calls Publish; one service thread, started by Start and joined by
// Stop, runs libwebsockets and every callback. `mutex_` guards the newest frame and its number, the
// only state both touch; everything else (the clients and their counters) belongs to the service
// thread. Publish wakes the service thread with lws_cancel_service, the one libwebsockets call made
// for use from other threads. A client is sent a frame only when its socket has taken the last one
// completely, and then the newest: a slow client skips frames and holds at most one, never delaying
// tracking or the other clients.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "checked_mutex.h"

struct lws;
struct lws_context;

class WsServer {
 public:
  struct Options {
    std::string bind = "127.0.0.1";    // the address to listen on
    int port = 0;                      // 0: a free one
    std::vector<std::string> origins;  // allowed besides the page's own (http://HOST:PORT)
    std::string page;                  // served at /
  };

  WsServer() = default;
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;
  ~WsServer() { Stop(); }

  // Listens and starts the service thread. False with `error` set when the port cannot be had.
  bool Start(const Options& options, std::string& error);
  // The port listened on.
  int Port() const { return port_; }
  // Makes `json` the newest frame (without a newline) and wakes the service thread.
  void Publish(const std::string& json);
  void Stop();

  static constexpr int kMaxClients = 32;
  // A client may send text messages up to this size (ignored); larger ones and binary ones close it.
  static constexpr size_t kMaxClientMessageBytes = 1024;
  // The kernel's send buffer for each client: what a client that stops reading can hold up (bytes).
  static constexpr int kClientSendBufferBytes = 64 * 1024;

  // libwebsockets' callback for this server (service thread).
  int Dispatch(lws* wsi, int reason, void* user, void* in, size_t len);

  // Each client's own data, allocated and zeroed by libwebsockets.
  struct Client {
    lws* wsi;
    bool admitted;        // counted in clients_
    uint64_t sent;        // number of the last frame sent
    size_t messageBytes;  // of the message being received
  };

 private:
  int OnHttp(lws* wsi, const char* uri);
  bool Admit(lws* wsi);
  int OnWritable(lws* wsi, Client& client);
  int Send(lws* wsi, const std::string& frame);
  void Serve();
  // At the end: the clients that can take it get the last frame, then every client a close.
  void SendLastAndClose();

  Options options_;
  lws_context* context_ = nullptr;
  std::thread thread_;
  int port_ = 0;

  checked::Mutex mutex_;
  std::shared_ptr<const std::string> newest_ GUARDED_BY(mutex_);
  uint64_t newestNumber_ GUARDED_BY(mutex_) = 0;  // 0: nothing published yet
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool served_ GUARDED_BY(mutex_) = false;  // the service thread has finished

  // Service thread only.
  int clients_ = 0;
  std::vector<Client*> admitted_;
  bool ending_ = false;
  std::vector<std::string> allowedOrigins_;
  std::vector<unsigned char> scratch_;
};
