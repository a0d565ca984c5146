// Certificates are always checked: a local https server whose certificate
// nobody vouches for is not talked to, for the check or the download.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <thread>

#include "core/online/updater_download.h"
#include "core/online/updater_release.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

// An https server on 127.0.0.1 with a certificate it signed itself.
class SelfSignedServer {
public:
    // The order matters: the certificate has to be complete and signed before SSLServer receives
    // it, and the route and port have to be set before the thread listens. The constructor returns
    // once the server is running, so callers can connect at once.
    SelfSignedServer() : key_(EVP_RSA_gen(2048)), certificate_(X509_new()) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate_), 0);
        // Valid for an hour from now, so the dates give no reason for a refusal.
        X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
        X509_set_pubkey(certificate_, key_);
        X509_NAME* name = X509_get_subject_name(certificate_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, and the certificate's own key signs it, so no
        // trusted authority stands behind it.
        X509_set_issuer_name(certificate_, name);
        X509_sign(certificate_, key_, EVP_sha256());
        server_ = std::make_unique<httplib::SSLServer>(certificate_, key_);
        server_->Get("/.*", [this](const httplib::Request&, httplib::Response& response) {
            // Counted on the server's side and read by the test, hence the atomic.
            ++requests_;
            response.set_content("[]", "application/json");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    // The server goes first, after its thread has ended; the key and certificate it was given are
    // freed by hand after it.
    ~SelfSignedServer() {
        server_->stop();
        thread_.join();
        server_.reset();
        X509_free(certificate_);
        EVP_PKEY_free(key_);
    }

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    EVP_PKEY* key_;
    X509* certificate_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int> requests_{0};
};

TEST(CertificateCheck, AnUntrustedCertificateEndsTheCheckAndTheDownloadBeforeAnyRequest) {
    SelfSignedServer server;
    try {
        fetch_latest_release(5, "en", false, server.url("/repos/o/r/releases"));
        // Reached when the call does not throw; without it a successful lookup would pass the
        // test.
        ADD_FAILURE() << "no error";
    } catch (const UpdateCheckError& error) {
        EXPECT_EQ(error.check_kind(), UpdateCheckError::Kind::no_connection);
        EXPECT_EQ(std::string(error.what()), "Unable to contact GitHub to check for updates.");
    }

    test::LocalDataFolder data;
    ReleaseInfo info;
    info.version = "1.21.0";
    info.asset_name = "Tovrelle-Setup.exe";
    info.asset_url = server.url("/Tovrelle-Setup.exe");
    // A well-formed digest, so that the download is not refused for a missing one before it tries
    // to connect.
    info.asset_digest = "sha256:" + std::string(64, 'a');
    try {
        download_release_installer(info, {}, 5);
        ADD_FAILURE() << "no error";
    } catch (const UpdateDownloadError& error) {
        EXPECT_EQ(error.download_kind(), UpdateDownloadError::Kind::no_connection);
        EXPECT_EQ(std::string(error.what()), "Unable to download the installer from GitHub.");
    }
    EXPECT_EQ(data.download_names(), std::vector<std::string>{});
    // Covers both calls: each ended during the TLS handshake, before an HTTP request could reach
    // the handler.
    EXPECT_EQ(server.requests(), 0);
}

}  // namespace
}  // namespace tovrelle
