/*
 * Runs the whole download step: it takes the list of sources, gets each one over HTTP, checks the
 * body, and only when the loop has ended without a refusal hands the set to writeDataSetFiles.
 * Bodies stay in memory until then, so a failure on the last source still leaves the folder
 * untouched. Inside the loop, a refusal travels as NotFetched, which carries only the reason;
 * fetchDownloads turns it into a ToolError that names the file and the way round it. A ToolError
 * from the temporary copy passes through unchanged, since it is a local fault and not the
 * server's.
 */
#include "fetch/fetch_downloads.h"

#include <stdlib.h>
#include <unistd.h>

#include "console/file_system.h"
#include "table/downloads.h"
#include "table/folder_files.h"
#include "table/table_sources.h"
#include "table/workbook_sheet.h"

namespace oxby {

namespace {

// Why one file could not be fetched; fetchDownloads names the file and what to do.
struct NotFetched {
  std::string why;
};

[[noreturn]] void refuseFetch(const std::string& why) { throw NotFetched{why}; }

// The link's address as written in the page, with the one entity an address
// holds in HTML decoded.
std::string decodedAddress(std::string text) {
  // The search resumes one character after the new "&", so decoded text is never decoded again:
  // "a&amp;amp;b" becomes "a&amp;b", not "a&b".
  for (std::size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1)) {
    text.replace(at, 5, "&");
  }
  return text;
}

std::string wholeAddress(const std::string& link, const std::string& base) {
  if (link.starts_with("https://") || link.starts_with("http://")) return link;
  const std::size_t scheme = base.find("://");
  if (scheme == std::string::npos) return link;
  if (link.starts_with("//")) return base.substr(0, scheme + 1) + link;
  const std::size_t root = base.find('/', scheme + 3);
  const std::string site = base.substr(0, root);
  if (link.starts_with('/')) return site + link;
  // The query is cut off before the last slash is sought, because a query may hold slashes of its
  // own. A base with no path counts as "/".
  const std::string path = root == std::string::npos ? "/" : base.substr(root, base.find_first_of("?#", root) - root);
  return site + path.substr(0, path.rfind('/') + 1) + link;
}

// The first visible character is tested as well as the declared type, so a page sent under another
// type is still caught. A body of blanks alone is not taken for a page.
bool looksLikeWebPage(const std::string& body, const std::string& contentType) {
  if (contentType.find("text/html") != std::string::npos) return true;
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string::npos && body[first] == '<';
}

// A private file holding the body while it is checked, removed on every way out.
class CheckedCopy {
 public:
  // The readers used for checking take a path, not bytes, so the body has to exist on disk for a
  // while.
  explicit CheckedCopy(const std::string& body) {
    std::string pattern = (std::filesystem::temp_directory_path() / "oxby-fetch-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw ToolError{"cannot make a temporary file to check a download"};
    path_ = pattern;
    std::size_t done = 0;
    while (done < body.size()) {
      const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A constructor that throws gets no destructor call, so the partial file has to be removed
    // here.
    if (done != body.size()) {
      ::unlink(path_.c_str());
      throw ToolError{"cannot write a temporary file to check a download"};
    }
  }
  ~CheckedCopy() { ::unlink(path_.c_str()); }
  CheckedCopy(const CheckedCopy&) = delete;
  CheckedCopy& operator=(const CheckedCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the body gives, or a refusal when it is not the file asked for.
FetchedFile checkedDownload(const FetchSource& source, const HttpResponse& response) {
  // Refusals name the host that finally answered, which after a redirect may differ from the one
  // in the sources file.
  const std::string host = hostOf(response.address);
  if (response.body.empty()) refuseFetch(host + " sent an empty file");
  if (looksLikeWebPage(response.body, response.contentType)) {
    refuseFetch(host + " sent a web page, not the file asked for");
  }
  const CheckedCopy copy(response.body);
  const bool wantWorkbook = source.file.ends_with(".xls");
  // The name's ending decides which kind is expected, and a mismatch either way is refused before
  // the reader is tried.
  if (wantWorkbook != isWorkbookFile(copy.path())) {
    refuseFetch(host + " sent " + (wantWorkbook ? "something other than an .xls workbook" : "a workbook, not CSV"));
  }
  FetchedFile fetched;
  fetched.file = source.file;
  fetched.bytes = response.body.size();
  try {
    const DownloadColumns data = readDownloadColumns(copy.path(), source.file, source.columns, source.monthEnd);
    for (const auto& [month, cells] : data.months) {
      bool any = false;
      for (const DownloadCell& cell : cells) any = any || !cell.text.empty();
      // A month whose cells are all empty does not count, so first and last mark months that hold
      // text. They follow the order of data.months, so the range is right only while that order is
      // ascending.
      if (!any) continue;
      if (fetched.months == 0) fetched.first = month;
      fetched.last = month;
      ++fetched.months;
    }
  } catch (const ToolError& error) {
    refuseFetch("what " + host + " sent cannot be read: " + error.message);
  }
  if (fetched.months == 0) refuseFetch("what " + host + " sent gives no month");
  return fetched;
}

// Without a link text the address is the file itself; with one, it is a page to search, and the
// file takes a second request. The link is resolved against page.address, the address after
// redirects, as a browser would do.
HttpResponse getSource(const FetchSource& source, const HttpOptions& http) {
  try {
    if (source.link.empty()) return httpGet(source.address, http);
    const HttpResponse page = httpGet(source.address, http);
    const std::string address = linkOnPage(page.body, page.address, source.link);
    if (address.empty()) refuseFetch("the page " + source.address + " has no link to " + source.link);
    return httpGet(address, http);
  } catch (const HttpError& error) {
    refuseFetch(error.message);
  }
}

// Called before the first request, so a bad target costs no download. A folder that does not exist
// yet passes.
void requireFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    throw ToolError{"cannot fetch into " + folder.string() + ": it is not a folder"};
  }
}

}  // namespace

std::string linkOnPage(const std::string& page, const std::string& pageAddress, const std::string& name) {
  // A plain text scan, not an HTML parse: blanks around "=" are allowed, and the value may stand
  // in either kind of quote or in none. An "href" without "=" is passed over, while a value that
  // never ends stops the search.
  for (std::size_t at = page.find("href"); at != std::string::npos; at = page.find("href", at + 4)) {
    std::size_t i = page.find_first_not_of(" \t\r\n", at + 4);
    if (i == std::string::npos || page[i] != '=') continue;
    i = page.find_first_not_of(" \t\r\n", i + 1);
    if (i == std::string::npos) break;
    const char quote = page[i];
    const bool quoted = quote == '"' || quote == '\'';
    const std::size_t start = quoted ? i + 1 : i;
    const std::size_t end = quoted ? page.find(quote, start) : page.find_first_of(" \t\r\n>", start);
    if (end == std::string::npos) break;
    const std::string link = decodedAddress(page.substr(start, end - start));
    // The name is compared with the decoded address, so it has to be written with "&" and not
    // "&amp;".
    if (link.find(name) != std::string::npos) return wholeAddress(link, pageAddress);
  }
  return "";
}

std::vector<FetchedFile> fetchDownloads(const std::filesystem::path& sourcesPath, const FetchOptions& options) {
  HostFileSystem host;
  return fetchDownloads(host, sourcesPath, options);
}

std::vector<FetchedFile> fetchDownloads(FileSystem& fs, const std::filesystem::path& sourcesPath,
                                        const FetchOptions& options) {
  const std::vector<FetchSource> sources = fetchSources(sourcesPath);
  if (sources.empty()) throw ToolError{sourcesPath.string() + " has no fetch line: it names nothing to download"};
  requireFolder(options.folder);
  std::vector<FetchedFile> fetched;
  std::vector<std::pair<std::string, std::string>> files;
  for (const FetchSource& source : sources) {
    HttpResponse response;
    try {
      response = getSource(source, options.http);
      fetched.push_back(checkedDownload(source, response));
    } catch (const NotFetched& failure) {
      const std::string folder = options.folder.string();
      throw ToolError{"could not fetch " + source.file + ": " + failure.why + "; nothing was saved. Download it by "
                        "hand into " + folder + " and run oxby-import table with --downloads " + folder};
    }
    if (options.arrived) options.arrived(source.file, response.body.size());
    // The body is moved out last, after the check and the progress call have used it.
    files.emplace_back(source.file, std::move(response.body));
  }
  writeDataSetFiles(fs, options.folder, files, kSharedFileMode);
  return fetched;
}

std::string fetchedFileLine(const FetchedFile& fetched) {
  // Rounds up to whole kB, so 24,001 bytes show as 25 kB. From 10,000 kB on, the figure is rounded
  // to the nearest MB: 12,345,678 bytes give 12,346 kB, then 12 MB.
  const std::size_t kB = (fetched.bytes + 999) / 1000;
  const std::string size = fetched.bytes < 1000 ? std::to_string(fetched.bytes) + " bytes"
                           : kB < 10000         ? std::to_string(kB) + " kB"
                                                : std::to_string((kB + 500) / 1000) + " MB";
  return fetched.file + ": " + monthText(fetched.first) + ".." + monthText(fetched.last) + ", " +
         std::to_string(fetched.months) + (fetched.months == 1 ? " month, " : " months, ") + size;
}

}  // namespace oxby
