#pragma once
// A certificate authority made for one test run with the openssl tool: its certificate for the
// client to trust, and server certificates it issues for the names a test needs.

#include <QTemporaryDir>
#include <memory>
#include <string>

namespace vamu::testing {

struct IssuedCertificate {
    std::string certificateFile;
    std::string keyFile;
};

class TestAuthority {
public:
    // Creates the authority's key and certificate in `folder` (which must exist).
    explicit TestAuthority(std::string folder);
    const std::string& certificateFile() const { return caCertificate_; }
    // A server certificate for `dnsName` (subject alternative name), signed by the authority.
    IssuedCertificate issue(const std::string& dnsName);

private:
    std::string folder_;
    std::string caKey_;
    std::string caCertificate_;
    int serial_ = 1;
};

// One authority and its "localhost" certificate for a whole test program: making them takes
// longer than a test, so every fixture against the stand-in service shares these. The folder
// goes when the program ends.
struct SharedAuthority {
    SharedAuthority()
        : ca(std::make_unique<TestAuthority>(dir.path().toStdString())),
          cert(ca->issue("localhost")) {}
    QTemporaryDir dir;
    std::unique_ptr<TestAuthority> ca;
    IssuedCertificate cert;
};

inline const SharedAuthority& sharedAuthority() {
    static const SharedAuthority a;
    return a;
}

}  // namespace vamu::testing
