#include "validation/http_download.h"

#include <chrono>

#include "validation/net_fixture.h"
#include "validation/net_override.h"

namespace vx {
namespace {

using test::HttpRequest;
using test::HttpResponse;
using test::HttpServer;
using test::ScopedEnv;

class HttpDownloadTest : public test::NetTest {
 protected:
  UString Get(const HttpServer& aServer, std::string_view aPath) {
    return wGetFileText(Utf8ToU(aServer.Url(aPath)));
  }
};

TEST_F(HttpDownloadTest, OnlyStatus200GivesTheBody) {
  HttpServer server;
  server.Serve("/schema", "<xsd:schema/>", "text/xml");
  server.Serve("/empty", "", "text/xml");
  server.Serve("/target", "<xsd:schema/>", "text/xml");
  for (int status : {301, 302}) {
    server.On("/moved" + std::to_string(status), [status](const HttpRequest&, HttpResponse& aOut) {
      aOut.status = status;
      aOut.headers.emplace_back("Location", "/target");
      return true;
    });
  }
  server.Serve("/missing", "<xsd:schema/>", "text/xml", 404);
  server.Serve("/broken", "<xsd:schema/>", "text/xml", 500);
  server.Serve("/nocontent", "", "text/xml", 204);
  server.Serve("/partial", "<xsd:schema/>", "text/xml", 203);
  server.Start();

  EXPECT_EQ(Get(server, "/schema"), u"<xsd:schema/>");
  for (const char* path :
       {"/empty", "/moved301", "/moved302", "/missing", "/broken", "/nocontent", "/partial"})
    EXPECT_EQ(Get(server, path), u"") << path;
  EXPECT_EQ(server.RequestCount("/target"), 0) << "redirects must not be followed";
}

TEST_F(HttpDownloadTest, SendsTheFixedRequestValuesAndNoCredentials) {
  HttpServer server;
  server.Serve("/x", "ok");
  server.Start();
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/x";
  EXPECT_EQ(wGetFileText(Utf8ToU(url)), u"ok");

  ASSERT_EQ(server.Requests().size(), 1u);
  const HttpRequest request = server.Requests().front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.Header("Accept"), "text/html,application/xhtml+xml,application/xml");
  EXPECT_EQ(request.Header("Content-Type"), "text/html,application/xhtml+xml,application/xml");
  EXPECT_EQ(request.Header("Content-Encoding"), "utf-8");
  EXPECT_EQ(request.Header("Authorization"), "");
}

TEST_F(HttpDownloadTest, BodyDecodedByTheAnswersCharset) {
  HttpServer server;
  // "Zażółć" in ISO-8859-2 and in windows-1250; 0x9F is 'ź' in windows-1250 only.
  server.Serve("/latin2", "Za\xBF\xF3\xB3\xE6", "text/xml; charset=ISO-8859-2");
  server.Serve("/cp1250", "Za\xBF\xF3\xB3\xE6 \x9F", "text/xml;charset=\"windows-1250\"");
  server.Serve("/utf8", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "text/xml");
  server.Start();

  EXPECT_EQ(Get(server, "/latin2"), u"Zażółć");
  EXPECT_EQ(Get(server, "/cp1250"), u"Zażółć ź");
  EXPECT_EQ(Get(server, "/utf8"), u"Zażółć");
}

TEST(HttpBodyDecoding, UnknownOrBrokenInputKeepsAscii) {
  EXPECT_EQ(DecodeHttpBody("<xsd:schema \xFF>", "text/xml; charset=no-such-charset"), u"<xsd:schema \uFFFD>");
  EXPECT_EQ(DecodeHttpBody("<xsd:schema \xFF>", "text/xml; charset=utf-8"), u"<xsd:schema \uFFFD>");
  // An incomplete final sequence.
  EXPECT_EQ(DecodeHttpBody(std::string("a\0b\0c", 5), "text/plain; charset=utf-16le"), u"ab\uFFFD");
}

TEST_F(HttpDownloadTest, UnreachableOrSilentServersGiveEmptyText) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wGetFileText(Utf8ToU("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/a")), u"");

  test::SilentServer silent;
  EXPECT_EQ(wGetFileText(Utf8ToU("http://127.0.0.1:" + std::to_string(silent.port()) + "/a")), u"");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(HttpDownloadTest, AddressesThatAreNotWebAddressesGiveEmptyText) {
  HttpServer server;
  server.Start();
  for (const char16_t* address : {u"", u"/etc/hostname", u"file:///etc/hostname", u"C:\\schemas\\a",
                                  u"urn:oasis:names:tc:entity", u"ftp://127.0.0.1/a"})
    EXPECT_EQ(wGetFileText(address), u"") << UToUtf8(address);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpDownloadTest, HttpsWithoutCertificateChecks) {
  HttpServer selfSigned({.tls = true});
  HttpServer expired({.tls = true, .expiredCertificate = true});
  HttpServer tls13({.tls = true, .tls13Only = true});
  for (HttpServer* server : {&selfSigned, &expired, &tls13}) {
    server->Serve("/a.xml", "<xsd:schema/>", "text/xml");
    server->Start();
    EXPECT_EQ(Get(*server, "/a.xml"), u"<xsd:schema/>") << server->Url();
  }
}

TEST_F(HttpDownloadTest, TimeoutsFromTheEnvironment) {
  {
    ScopedEnv unset("VX64_HTTP_TIMEOUT_MS", nullptr);
    EXPECT_EQ(HttpTimeouts().connect, std::chrono::milliseconds(10000));
    EXPECT_EQ(HttpTimeouts().read, std::chrono::seconds(10));
  }
  {
    ScopedEnv set("VX64_HTTP_TIMEOUT_MS", "1500");
    EXPECT_EQ(HttpTimeouts().connect, std::chrono::milliseconds(1500));
    EXPECT_EQ(HttpTimeouts().read, std::chrono::seconds(2));
  }
  for (const char* bad : {"0", "-5", "12x", "99999999999999999999"}) {
    ScopedEnv set("VX64_HTTP_TIMEOUT_MS", bad);
    EXPECT_EQ(HttpTimeouts().connect, std::chrono::milliseconds(10000)) << bad;
  }
}

TEST_F(HttpDownloadTest, PageFetchVerifiesCertificatesAndRaisesErrors) {
  HttpServer plain;
  plain.Serve("/ns/", "<a href='./a.xsd'>a</a>", "text/html");
  plain.Serve("/gone", "", "text/html", 404);
  plain.On("/moved", [](const HttpRequest&, HttpResponse& aOut) {
    aOut.status = 301;
    aOut.headers.emplace_back("Location", "/ns/");
    return true;
  });
  plain.Start();
  HttpServer selfSigned({.tls = true});
  selfSigned.Serve("/ns/", "<a href='./a.xsd'>a</a>", "text/html");
  selfSigned.Start();

  EXPECT_EQ(GetPageText(Utf8ToU(plain.Url("/ns/"))), u"<a href='./a.xsd'>a</a>");
  try {
    (void)GetPageText(Utf8ToU(plain.Url("/gone")));
    ADD_FAILURE() << "404 must raise";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.status(), 404);
  }
  EXPECT_THROW((void)GetPageText(Utf8ToU(plain.Url("/moved"))), EHttpError);
  EXPECT_EQ(plain.RequestCount("/ns/"), 1);
  EXPECT_THROW((void)GetPageText(Utf8ToU(selfSigned.Url("/ns/"))), EHttpError);
  EXPECT_THROW((void)GetPageText(u"urn:x-test:namespace"), EHttpError);
}

TEST(ConnectToParsing, EntriesTrimmedAndMalformedOnesDropped) {
  EXPECT_EQ(ParseConnectTo(" a.test:80:127.0.0.1:8080 ,, :443:[::1]:8443,bad:entry, b:1:c:2:d"),
            (std::vector<std::string>{"a.test:80:127.0.0.1:8080", ":443:[::1]:8443"}));
  EXPECT_TRUE(ParseConnectTo("").empty());
  EXPECT_TRUE(TCurlOverride("").Empty());
}

TEST_F(HttpDownloadTest, OverrideSendsRealHostNamesToTheLocalServer) {
  HttpServer plain;
  HttpServer secure({.tls = true});
  plain.Serve("/schemas/a.xml", "<xsd:schema id='plain'/>", "text/xml");
  secure.Serve("/schemas/a.xml", "<xsd:schema id='secure'/>", "text/xml");
  plain.Start();
  secure.Start();
  const std::string connectTo =
      plain.ConnectTo("schemas.example.test", 80) + "," + secure.ConnectTo("schemas.example.test", 443);
  ScopedEnv override("VX64_CONNECT_TO", connectTo.c_str());

  EXPECT_EQ(wGetFileText(u"http://schemas.example.test/schemas/a.xml"), u"<xsd:schema id='plain'/>");
  EXPECT_EQ(wGetFileText(u"https://schemas.example.test/schemas/a.xml"), u"<xsd:schema id='secure'/>");
  EXPECT_EQ(GetPageText(u"http://schemas.example.test/schemas/a.xml"), u"<xsd:schema id='plain'/>");
  ASSERT_EQ(plain.Requests().size(), 2u);
  EXPECT_EQ(plain.Requests().front().host, "schemas.example.test");
  EXPECT_EQ(plain.Requests().front().Header("Host"), "schemas.example.test");
}

}  // namespace
}  // namespace vx
