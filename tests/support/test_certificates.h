// A certificate authority of the tests' own and a server certificate it signed for 127.0.0.1
// and localhost, made with the openssl command when first asked for and kept in a temporary
// folder for the process's life: the https stand-ins serve the certificate, and the program
// trusts the CA through VANTOREL_CA_FILE. Nothing long-lived is committed.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vantorel::testing {

class TestCertificates {
 public:
  // The process's one set, made on first use; throws when openssl cannot make it.
  static const TestCertificates& get() {
    static const TestCertificates made;
    return made;
  }

  const std::string& ca_file() const { return ca_; }  // for VANTOREL_CA_FILE
  const ServerTls& server() const { return server_; }

 private:
  TestCertificates() {
    ca_ = dir_ / "ca.pem";
    server_ = {dir_ / "server.pem", dir_ / "server.key"};
    const std::string ext = dir_ / "server.ext";
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                          "basicConstraints=critical,CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    run("openssl req -x509 " + key + "-keyout '" + (dir_ / "ca.key") + "' -out '" + ca_ +
        "' -days 2 -subj '/CN=Vantorel test CA' -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign");
    run("openssl req " + key + "-keyout '" + server_.key + "' -out '" + (dir_ / "server.csr") +
        "' -subj '/CN=127.0.0.1'");
    run("openssl x509 -req -in '" + (dir_ / "server.csr") + "' -CA '" + ca_ + "' -CAkey '" +
        (dir_ / "ca.key") + "' -CAcreateserial -out '" + server_.certificate +
        "' -days 2 -extfile '" + ext + "'");
  }

  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("cannot make the test certificates: " + command);
    }
  }

  TempDir dir_;
  std::string ca_;
  ServerTls server_;
};

}  // namespace vantorel::testing
