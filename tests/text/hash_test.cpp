// The hash module: digests and HMAC codes against published vectors and against the command
// line tools run on the same bytes, and the text encodings with their two-stage faults.
// Covers text/hash.cpp and text/kodierung.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "testutil.h"
#include "tolvo/bytes.h"
#include "tolvo/hash.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// Turns a string into a text handle and then into a bytes handle. The byte-taking digest and MAC
// functions then see exactly the bytes that the text variants see.
uintptr_t bytes(std::string_view s) { return tolvo_bytes_von_text(text(s)); }

// The first word of the last line a shell command prints after "= " (openssl) or the first
// word of its output (sha256sum and friends).
std::string commandDigest(const std::string &cmd) {
  // Runs the command through the shell and reads everything it prints. If the command cannot be
  // started, the returned phrase can never equal a hex digest, so the comparison fails with a
  // readable value.
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  // openssl prints the file name, then "= ", then the digest. sha256sum and friends print the
  // digest first. So when no "= " is found, the whole output is kept.
  size_t eq = out.rfind("= ");
  std::string word = eq != std::string::npos ? out.substr(eq + 2) : out;
  // Cuts at the first space or newline. For "e3b0…b855  /tmp/tolvo-hash-ab12cd\n" this leaves only
  // the hex digest.
  return word.substr(0, word.find_first_of(" \n"));
}

// Bytes of every value in a sequence that is not periodic in any block size.
std::string sampleBytes(size_t n) {
  // A string of n bytes, each overwritten below. With n == 0 the loop does nothing and the result
  // is empty.
  std::string s(n, '\0');
  // A fixed seed, so every run writes the same bytes to the file and to the handle.
  uint64_t x = 88172645463325252ULL;
  for (char &c : s) {
    // One xorshift step on the 64-bit state. The comma operator runs the three shifts in order.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Takes bits 24 to 31 of the state as the byte. The cast to char keeps only the low 8 bits of
    // the shifted value.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A file under /tmp with the given contents, for the command line tools to read. It is removed
// when the object leaves scope, after every command that used it.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string &content) {
    char tmpl[] = "/tmp/tolvo-hash-XXXXXX";
    // mkstemp replaces the XXXXXX in tmpl in place and creates the file. That is why path is
    // copied from tmpl only after the call.
    int fd = mkstemp(tmpl);
    path = tmpl;
    // Binary mode writes bytes such as '\0' and '\n' unchanged. The temporary stream is flushed
    // and closed at the end of the statement, before any tool reads the file.
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

using Digest = uintptr_t (*)(uintptr_t);
using Mac = uintptr_t (*)(uintptr_t, uintptr_t);
}  // namespace

// Each case is hashed once as text and once as bytes built from that same text. Both must give the
// expected lowercase hex digest.
TEST(HashDigest, PublishedVectors) {
  // A million bytes, so the SHA-256 case runs through many blocks rather than one.
  const std::string million(1000000, 'a');
  struct Case {
    // The text and bytes entry points of one algorithm, paired so each input goes through both.
    Digest text, bytes;
    std::string in, want;
  } cases[] = {
      {tolvo_hash_md5, tolvo_hash_md5_bytes, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {tolvo_hash_md5, tolvo_hash_md5_bytes, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {tolvo_hash_sha1, tolvo_hash_sha1_bytes, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {tolvo_hash_sha1, tolvo_hash_sha1_bytes, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {tolvo_hash_sha256, tolvo_hash_sha256_bytes, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {tolvo_hash_sha256, tolvo_hash_sha256_bytes, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {tolvo_hash_sha256, tolvo_hash_sha256_bytes,
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {tolvo_hash_sha256, tolvo_hash_sha256_bytes, million,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {tolvo_hash_sha512, tolvo_hash_sha512_bytes, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const Case &c : cases) {
    uintptr_t t = text(c.in);
    // The failure message names a case by its first 20 characters, so the million-byte input does
    // not flood the output.
    EXPECT_EQ(str(c.text(t)), c.want) << c.in.substr(0, 20);
    EXPECT_EQ(str(c.bytes(tolvo_bytes_von_text(t))), c.want) << c.in.substr(0, 20);
  }
  // A null handle hashes as the empty input: the result equals the MD5 digest of "" above. The
  // next check shows the same for the SHA-256 bytes variant.
  EXPECT_EQ(str(tolvo_hash_md5(0)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(str(tolvo_hash_sha256_bytes(0)),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashDigest, MatchesTheCommandLineToolsOnTheSameBytes) {
  // 0 is the empty input. 55 is the longest input whose padding still fits one 64-byte block for
  // MD5, SHA-1 and SHA-256, and 64 needs a second block. 1000 and 300000 span many blocks.
  for (size_t n : {size_t{0}, size_t{1}, size_t{55}, size_t{64}, size_t{1000}, size_t{300000}}) {
    std::string data = sampleBytes(n);
    TempFile f(data);
    uintptr_t b = bytes(data);
    EXPECT_EQ(str(tolvo_hash_md5_bytes(b)), commandDigest("md5sum " + f.path)) << n;
    EXPECT_EQ(str(tolvo_hash_sha1_bytes(b)), commandDigest("sha1sum " + f.path)) << n;
    EXPECT_EQ(str(tolvo_hash_sha256_bytes(b)), commandDigest("sha256sum " + f.path)) << n;
    EXPECT_EQ(str(tolvo_hash_sha512_bytes(b)), commandDigest("sha512sum " + f.path)) << n;
    EXPECT_EQ(str(tolvo_hash_sha256_bytes(b)), commandDigest("openssl dgst -sha256 " + f.path))
        << n;
    // data is arbitrary bytes, not checked UTF-8, and the text variant must still hash it byte for
    // byte like the tool does.
    EXPECT_EQ(str(tolvo_hash_sha512(text(data))), commandDigest("openssl dgst -sha512 " + f.path))
        << n;
  }
}

TEST(HashMac, Rfc4231Vectors) {
  // 131 bytes is longer than both the 64-byte SHA-256 block and the 128-byte SHA-512 block, so
  // both MACs must hash that key first.
  const std::string key20(20, '\x0b'), key131(131, '\xaa');
  struct Case {
    std::string key, msg, want256, want512;
  } cases[] = {
      {key20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      // A key longer than the block is hashed first.
      {key131, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
  };
  for (const Case &c : cases) {
    // In every MAC call the message comes first and the key second.
    uintptr_t k = text(c.key), m = text(c.msg);
    EXPECT_EQ(str(tolvo_hash_hmac_sha256(m, k)), c.want256) << c.msg;
    EXPECT_EQ(str(tolvo_hash_hmac_sha512(m, k)), c.want512) << c.msg;
    // The byte variants take the message as bytes, but the key is still passed as text.
    EXPECT_EQ(str(tolvo_hash_hmac_sha256_bytes(tolvo_bytes_von_text(m), k)), c.want256) << c.msg;
    EXPECT_EQ(str(tolvo_hash_hmac_sha512_bytes(tolvo_bytes_von_text(m), k)), c.want512) << c.msg;
  }
}

TEST(HashMac, NullKeyIsTheEmptyKey) {
  const char *empty256 = "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad";
  EXPECT_EQ(str(tolvo_hash_hmac_sha256(text(""), text(""))), empty256);
  // Null handles for both message and key must give the same code as two empty texts.
  EXPECT_EQ(str(tolvo_hash_hmac_sha256(0, 0)), empty256);
  for (Mac mac : {tolvo_hash_hmac_sha256, tolvo_hash_hmac_sha512, tolvo_hash_hmac_sha256_bytes,
                  tolvo_hash_hmac_sha512_bytes}) {
    uintptr_t msg = bytes("nachricht");
    // For each of the four MAC functions, a null key behaves like the empty text key.
    EXPECT_EQ(str(mac(msg, 0)), str(mac(msg, text(""))));
    // A one-character key must change the code, which shows that the key is actually used.
    EXPECT_NE(str(mac(msg, 0)), str(mac(msg, text("k"))));
  }
}

TEST(HashMac, MatchesOpensslOnTheSameBytes) {
  std::string data = sampleBytes(5000);
  TempFile f(data);
  // A short key, one longer than 64 bytes, and a non-ASCII one. For the last, the key's UTF-8
  // bytes must be what both sides use.
  for (const char *key :
       {"geheim", "a much longer key that goes well past the sixty-four byte block of sha-256 ....",
        "Schlüssel"}) {
    uintptr_t b = bytes(data), k = text(key);
    // Single quotes keep the shell from splitting the key with spaces into several words.
    std::string q = std::string("'") + key + "'";
    EXPECT_EQ(str(tolvo_hash_hmac_sha256_bytes(b, k)),
              commandDigest("openssl dgst -sha256 -hmac " + q + " " + f.path));
    EXPECT_EQ(str(tolvo_hash_hmac_sha512_bytes(b, k)),
              commandDigest("openssl dgst -sha512 -hmac " + q + " " + f.path));
  }
}

TEST(HashEncoding, RoundTripsOfTexts) {
  for (const char *s : {"", "a", "hi", "Grüße 🇩🇪", "line\r\nbreak"}) {
    uintptr_t coded = tolvo_hash_base64_kodiert(text(s));
    EXPECT_EQ(str(coded), str(tolvo_bytes_als_base64(bytes(s))));
    // Decoding the encoded form must give back the original text unchanged, including emoji and CR
    // LF.
    EXPECT_EQ(str(tolvo_hash_base64_dekodiert(coded, 1, 1)), s);
    uintptr_t hex = tolvo_hash_hex_kodiert(text(s));
    EXPECT_EQ(str(hex), str(tolvo_bytes_als_hex(bytes(s))));
    EXPECT_EQ(str(tolvo_hash_hex_dekodiert(hex, 1, 1)), s);
  }
  // Hex output is lowercase, while decoding on the next line also accepts uppercase digits.
  EXPECT_EQ(str(tolvo_hash_hex_kodiert(text("\xC3\xA4"))), "c3a4");
  EXPECT_EQ(str(tolvo_hash_hex_dekodiert(text("C3A4"), 1, 1)), "ä");
  // A trailing CR LF after the padding is accepted when decoding.
  EXPECT_EQ(str(tolvo_hash_base64_dekodiert(text("w6Q=\r\n"), 1, 1)), "ä");
  // A null input gives a non-null handle to the empty text for each of the four operations, and no
  // error is raised.
  for (uintptr_t none : {tolvo_hash_base64_kodiert(0), tolvo_hash_base64_dekodiert(0, 1, 1),
                         tolvo_hash_hex_kodiert(0), tolvo_hash_hex_dekodiert(0, 1, 1)}) {
    ASSERT_NE(none, 0u);
    EXPECT_EQ(str(none), "");
  }
  EXPECT_EQ(takeError(), "");
}

TEST(HashEncoding, EncodingFaultFirstThenUtf8) {
  // The message used when the input is well-formed but the decoded bytes are not valid UTF-8.
  const char *utf8 =
      "dekodierte Bytes sind kein gültiges UTF-8 — für rohe Bytes warte auf bytes-Modul";
  // Form faults in the input are reported before the UTF-8 check. Positions count from 0: in
  // "/w==!" the '!' is at 4, in "ffzz" the first 'z' is at 2, and the incomplete "/w=" is reported
  // at 3, where it ends.
  struct Case {
    std::function<uintptr_t()> call;
    std::string message;
  } cases[] = {
      {[] { return tolvo_hash_base64_dekodiert(text("/w=="), 1, 2); },
       std::string("hash.base64_dekodiert: ") + utf8},
      {[] { return tolvo_hash_base64_dekodiert(text("/w="), 1, 2); },
       "hash.base64_dekodiert: ungültiges Base64: Eingabe endet unvollständig an Stelle 3"},
      {[] { return tolvo_hash_base64_dekodiert(text("/w==!"), 1, 2); },
       "hash.base64_dekodiert: ungültiges Base64: unerwartetes Zeichen \"!\" an Stelle 4"},
      {[] { return tolvo_hash_hex_dekodiert(text("ff"), 1, 2); },
       std::string("hash.hex_dekodiert: ") + utf8},
      {[] { return tolvo_hash_hex_dekodiert(text("fff"), 1, 2); },
       "hash.hex_dekodiert: Hex-Eingabe muss gerade Länge haben, bekam 3 Zeichen"},
      {[] { return tolvo_hash_hex_dekodiert(text("ffzz"), 1, 2); },
       "hash.hex_dekodiert: ungültiges Hex: unerwartetes Zeichen \"z\" an Stelle 2"},
  };
  for (const Case &c : cases) {
    // Each failure returns 0 and leaves exactly the message prefixed with the operation's name.
    EXPECT_EQ(c.call(), 0u) << c.message;
    EXPECT_EQ(takeError(), c.message);
  }
}
