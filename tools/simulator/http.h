// A small HTTP/1.1 server on 127.0.0.1 for the simulator's page: one request per connection,
// handled on the server's thread. A request and its body are read up to 16 KiB.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace sim {

struct HttpRequest {
  std::string method;
  std::string path;                           // without the query
  std::map<std::string, std::string> query;  // decoded
  std::string host, origin;                   // the Host and Origin headers, empty when absent
  std::map<std::string, std::string> form;   // a form-encoded body, decoded
};

struct HttpResponse {
  int status = 200;
  std::string type = "text/plain";
  std::string body;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Listen binds 127.0.0.1:port (0 picks a free port); null on failure.
  static std::unique_ptr<HttpServer> Listen(int port, Handler h);
  ~HttpServer();
  int Port() const { return port_; }

 private:
  HttpServer() = default;
  void serve();
  void handle(int fd);

  int fd_ = -1;
  int stop_ = -1;
  int port_ = 0;
  Handler handler_;
  std::thread thread_;
};

}  // namespace sim
