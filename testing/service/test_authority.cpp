/*
 * Drives the openssl command-line tool to make a self-signed root and then server certificates
 * signed by it, all kept as files in one folder. The constructor has to finish first, because each
 * later signing run reads the root's key and certificate back from disk. A failed run ends in an
 * exception, so a caller that gets a result has files openssl reported as written.
 */
#include "testing/service/test_authority.h"

#include <QProcess>
#include <QStringList>
#include <fstream>
#include <stdexcept>

namespace vamu::testing {

namespace {

// Blocks until the tool ends; a failed start, 30 seconds without an end, a crash or a non-zero
// exit code throws. Merging the channels puts openssl's stderr text into the exception.
void openssl(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                                 " failed: " + p.readAll().toStdString());
    }
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TestAuthority::TestAuthority(std::string folder) : folder_(std::move(folder)) {
    caKey_ = folder_ + "/ca.key";
    caCertificate_ = folder_ + "/ca.pem";
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", q(caKey_), "-out", q(caCertificate_), "-days", "2", "-subj",
             "/CN=Vamunet Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

IssuedCertificate TestAuthority::issue(const std::string& dnsName) {
    const std::string base = folder_ + "/server-" + std::to_string(serial_);
    IssuedCertificate issued{base + ".pem", base + ".key"};
    const std::string request = base + ".csr";
    const std::string extensions = base + ".ext";
    {
        // The inner scope closes and flushes this file before the signing run reads it.
        std::ofstream ext(extensions);
        ext << "subjectAltName=DNS:" << dnsName << "\n"
            << "basicConstraints=CA:FALSE\n"
            << "keyUsage=digitalSignature\n"
            << "extendedKeyUsage=serverAuth\n";
    }
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", q(issued.keyFile), "-out", q(request), "-subj", q("/CN=" + dnsName)});
    // The file names use the serial before this increment: the first certificate is server-1.pem
    // with serial number 2, the next server-2.pem with 3.
    openssl({"x509", "-req", "-in", q(request), "-CA", q(caCertificate_), "-CAkey", q(caKey_),
             "-set_serial", QString::number(++serial_), "-days", "2", "-extfile", q(extensions),
             "-out", q(issued.certificateFile)});
    return issued;
}

}  // namespace vamu::testing
