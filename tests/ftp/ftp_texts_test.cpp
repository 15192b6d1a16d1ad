// The texts of a fetch: the file name rule, the remote directory, the server address
// with escaped credentials, the operation texts and the cleaning of replies.
#include <gtest/gtest.h>

#include "ftp/ftp_texts.h"
#include "util/datetime.h"

namespace kestrune {
namespace {

TDateTime At(int year, int month, int day, int hour = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, 0, 0, 0, time));
  return date + time;
}

TEST(FtpFileName, IisAsksForTheDayBefore) {
  struct Case {
    TDateTime now;
    const char* name;
  } cases[] = {
      {At(2002, 3, 15, 23), "ex020314.log"}, {At(2003, 1, 1), "ex021231.log"},
      {At(2004, 3, 1, 12), "ex040229.log"},  {At(2026, 12, 8, 0), "ex261207.log"},
      {At(2000, 1, 1), "ex991231.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpFileNameFor(true, c.now), c.name);
}

TEST(FtpFileName, UnixIsAlwaysTestLog) {
  EXPECT_EQ(FtpFileNameFor(false, At(2002, 3, 15)), "test.log");
  EXPECT_EQ(FtpFileNameFor(false, At(2003, 1, 1)), "test.log");
}

TEST(FtpRemoteDir, BeginsAndEndsWithASlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"logs", "/logs/"}, {"/logs", "/logs/"}, {"logs/", "/logs/"}, {"/", "/"}, {"  a/b ", "/a/b/"},
      {"", ""},           {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeRemoteDir(in), out) << in;
}

TEST(FtpUrl, CredentialsAreEscapedAndTheServerKeptAsGiven) {
  struct Case {
    const char *user, *password, *server, *url;
  } cases[] = {
      {"web", "pw", "ftp.example.com", "ftp://web:pw@ftp.example.com"},
      {"a@b", "p:w/%@", "host", "ftp://a%40b:p%3Aw%2F%25%40@host"},
      {"u", "pass word", "host:2121", "ftp://u:pass%20word@host:2121"},
      {"u", "p", "ftps://secure.example.com", "ftps://u:p@secure.example.com"},
      {"u", "p", "FTPS://h:990", "ftps://u:p@h:990"},
      {"u", "p", "ftp://h", "ftp://u:p@h"},
      {"u", "p", "::1", "ftp://u:p@[::1]"},
      {"u", "p", "[::1]:2121", "ftp://u:p@[::1]:2121"},
      {"", "", "h", "ftp://:@h"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildFtpUrl(c.user, c.password, c.server), c.url);
}

TEST(FtpOperationText, GetAndDelete) {
  FtpOperation op;
  ASSERT_TRUE(ParseFtpOperation("Get /logs/ex020314.log /srv/in/ex020314.log", "", op));
  EXPECT_EQ(op.kind, FtpOperation::Kind::Get);
  EXPECT_EQ(op.remotePath, "/logs/ex020314.log");
  EXPECT_EQ(op.localPath, "/srv/in/ex020314.log");
  // A local path with blanks is passed unchanged; the document lets the remote one too.
  ASSERT_TRUE(ParseFtpOperation("Get /a/x.log /my logs/x.log", "", op));
  EXPECT_EQ(op.localPath, "/my logs/x.log");
  ASSERT_TRUE(ParseFtpOperation("Get /web logs/x.log /in/x.log", "/web logs/x.log", op));
  EXPECT_EQ(op.remotePath, "/web logs/x.log");
  EXPECT_EQ(op.localPath, "/in/x.log");
  ASSERT_TRUE(ParseFtpOperation("DELETE /logs/ex020314.log", "", op));
  EXPECT_EQ(op.kind, FtpOperation::Kind::Delete);
  EXPECT_EQ(op.remotePath, "/logs/ex020314.log");
  for (const char* bad : {"Put /a /b", "Get /only", "DELETE ", "", "Get  /b"})
    EXPECT_FALSE(ParseFtpOperation(bad, "", op)) << bad;
}

TEST(FtpResponseText, NeverShowsThePassword) {
  const std::vector<std::string> secrets = {"s3:cr@t", "s3%3Acr%40t"};
  EXPECT_EQ(CleanResponseText("550 No such file or directory.\r\n", secrets),
            "550 No such file or directory.");
  EXPECT_EQ(CleanResponseText("URL ftp://user:s3%3Acr%40t@host/x failed", secrets),
            "URL ftp://host/x failed");
  EXPECT_EQ(CleanResponseText("530 bad password s3:cr@t", secrets), "530 bad password ***");
  EXPECT_EQ(CleanResponseText("see ftps://a:b@h:21/ and ftp://c@d", {}),
            "see ftps://h:21/ and ftp://d");
}

TEST(FtpLogLines, FailuresAreCutTo255) {
  EXPECT_EQ(UnableToDownloadText("/logs/ex020314.log", "550 No such file."),
            "UNABLE TO DOWNLOAD /logs/ex020314.log! 550 No such file.");
  EXPECT_EQ(UnableToDeleteText("/logs/a.log", "550 Denied."),
            "UNABLE TO DELETE /logs/a.log! 550 Denied.");
  EXPECT_EQ(UnableToDownloadText("/x", std::string(400, 'r')).size(), 255u);
}

}  // namespace
}  // namespace kestrune
