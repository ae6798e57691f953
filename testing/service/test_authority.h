#pragma once
// A certificate authority made for one test run with the openssl tool: its certificate for the
// client to trust, and server certificates it issues for the names a test needs.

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

}  // namespace vamu::testing
