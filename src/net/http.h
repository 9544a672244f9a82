// The shapes every HTTP handler sees: the request, the response writer and
// the handler type. Kept free of Beast so that handlers compile quickly.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/await.h"
#include "net/stream.h"

namespace qv {

// Header fields in arrival order; names compare without regard to case.
class Headers {
 public:
  // The first value of the field, or "".
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  void set(std::string_view name, std::string_view value);  // replaces all
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& all() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalFold(std::string_view a, std::string_view b);

struct HttpRequest {
  std::string method;
  std::string target;    // as sent: path and query
  std::string path;      // decoded path
  std::string rawQuery;  // after '?', undecoded
  Headers headers;
  std::string remoteAddr;  // host:port of the peer
  bool tls = false;
  Ctx ctx;  // ends when the server shuts down hard or the client goes away

  // Values of the route's {name} segments.
  std::map<std::string, std::string> pathValues;
  std::string pathValue(const std::string& name) const {
    auto it = pathValues.find(name);
    return it == pathValues.end() ? std::string() : it->second;
  }

  // Reads the body, at most limit bytes of it (the rest is left unread).
  std::function<Task<Result<std::string>>(std::size_t limit)> readBody;
  // Reads the next piece of the body into buf; 0 at its end.
  std::function<Task<Result<std::size_t>>(char* buf, std::size_t n)> readBodySome;

  // The DER bytes of the client's TLS certificate (empty without one).
  std::vector<unsigned char> peerCertDER;
  // Takes the connection over (for protocol upgrades): the server forgets it
  // once the handler returns. The caller writes the response itself; reads
  // first return whatever the server had read ahead.
  std::function<Stream()> hijack;

  // The first cookie of that name, if any.
  std::optional<std::string> cookie(std::string_view name) const;
};

// Collects the response. Small responses are buffered whole and sent with
// their length; flush() sends what is there at once (chunked), for answers
// that stream.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  Headers& header() { return header_; }
  // Records the status; the first call wins. Without one, 200.
  void writeHeader(int status) {
    if (status_ == 0) status_ = status;
  }
  void write(std::string_view data) {
    if (status_ == 0) status_ = 200;
    body_.append(data);
  }
  // Sends the head (if not yet sent) and the buffered body now.
  virtual Task<Error> flush() = 0;
  int status() const { return status_ == 0 ? 200 : status_; }
  bool wroteHeader() const { return status_ != 0; }
  // Ends the response as a broken one: nothing more is sent (no last chunk,
  // no rest of a body of known length) and the connection closes, so the
  // client sees a cut answer as an error, not as a whole one.
  void abort() { aborted_ = true; }
  bool aborted() const { return aborted_; }

 protected:
  Headers header_;
  int status_ = 0;
  std::string body_;
  bool aborted_ = false;
};

using Handler = std::function<Task<void>(ResponseWriter&, HttpRequest&)>;

// Standard replies.
void httpError(ResponseWriter& w, std::string_view text, int status);  // text/plain, like Go's http.Error
void redirect(ResponseWriter& w, const HttpRequest& r, std::string_view location, int status);
std::string statusText(int status);

}  // namespace qv
