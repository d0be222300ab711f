/*
 * Looks up request headers, fills in responses and keeps the list of routes that find searches in
 * the order they were added.
 */
#include "site/http.h"

#include <strings.h>

namespace vantorel::site {

std::string Request::get_header_value(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // The sizes are compared first, so a name that is only the beginning of another does not
    // match.
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return {};
}

void Response::set_header(std::string name, std::string value) {
  // Appends without replacing: a name set twice stays twice in the list.
  headers.emplace_back(std::move(name), std::move(value));
}

void Response::set_content(std::string content, std::string_view type) {
  body = std::move(content);
  set_header("Content-Type", std::string(type));
}

void Router::get(std::string path, Handler handler, Work work) {
  routes_.push_back({"GET", std::move(path), work, kFormBodyMaxBytes, std::move(handler)});
}

void Router::post(std::string path, Handler handler, Work work, std::size_t body_max_bytes) {
  routes_.push_back({"POST", std::move(path), work, body_max_bytes, std::move(handler)});
}

const Route* Router::find(std::string_view method, std::string_view path) const {
  if (method == "HEAD") method = "GET";
  for (const Route& route : routes_) {
    // The pointer leads into routes_, which may move when it grows, so add every route before
    // serving.
    if (route.method == method && route.path == path) return &route;
  }
  return nullptr;
}

}  // namespace vantorel::site
