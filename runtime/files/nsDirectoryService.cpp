// The directory service: well-known locations by key.

#include "nsDirectoryService.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "components/component_manager.h"
#include "nsCOMPtr.h"
#include "nsDirectoryServiceDefs.h"
#include "nsIDirectoryService.h"
#include "nsIFactory.h"
#include "nsIProperties.h"
#include "nsLocalFile.h"
#include "nsMutex.h"

namespace {

// The directory that holds the running executable.
nsresult ExecutableDirectory(std::string* aDirectory) {
  // readlink neither ends its result with a NUL nor reports truncation. A result that fills the
  // buffer may therefore be cut off, and is read again with twice the space; only a shorter one is
  // accepted.
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return NS_ERROR_FAILURE;
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      // "/opt/app/run" gives "/opt/app", and "/run" gives "/", since cutting at slash 0 would
      // leave an empty string.
      size_t slash = path.rfind('/');
      if (path.empty() || path[0] != '/' || slash == std::string::npos) return NS_ERROR_FAILURE;
      *aDirectory = slash == 0 ? std::string("/") : path.substr(0, slash);
      return NS_OK;
    }
    // Bounds the doubling: a buffer already above 1 MiB that was still filled ends the search.
    if (buffer.size() > (1u << 20)) return NS_ERROR_FAILURE;
    buffer.resize(buffer.size() * 2);
  }
}

// An absolute path from the environment, or nothing.
bool AbsoluteFromEnvironment(const char* aName, std::string* aPath) {
  const char* value = std::getenv(aName);
  // Unset, empty and relative values count as absent, because SetNativePath takes no relative
  // path. aPath is left as it was.
  if (!value || value[0] != '/') return false;
  *aPath = value;
  return true;
}

nsresult FileFor(const std::string& aPath, REFNSIID aIID, void** aResult) {
  nsCOMPtr<nsILocalFile> file = new (std::nothrow) nsLocalFile();
  if (!file) return NS_ERROR_OUT_OF_MEMORY;
  // The cast is valid because the object was created as an nsLocalFile just above; it reaches a
  // method that takes a std::string directly.
  nsresult rv = static_cast<nsLocalFile*>(file.get())->SetNativePath(aPath);
  if (NS_FAILED(rv)) return rv;
  return file->QueryInterface(aIID, aResult);
}

// Thread-safe: mLock guards mValues. Not copyable.
class nsDirectoryService final : public nsIProperties {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  nsDirectoryService() = default;
  nsDirectoryService(const nsDirectoryService&) = delete;
  nsDirectoryService& operator=(const nsDirectoryService&) = delete;

  // Looks in three places, and the first match wins: values stored by Set, then the startup
  // provider, then the built-in keys. A stored value or a provider can thus replace a built-in
  // location. On failure before the final QueryInterface, aResult stays null.
  NS_IMETHOD Get(const char* aProp, REFNSIID aIID, void** aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = nullptr;
    if (!aProp) return NS_ERROR_INVALID_ARG;

    nsCOMPtr<nsISupports> value;
    {
      // The lock covers only the lookup. The reference in value keeps the object alive afterwards,
      // so Clone, QueryInterface and the provider run unlocked and may call back into this
      // service.
      orvex::MutexLock guard(mLock);
      auto it = mValues.find(aProp);
      if (it != mValues.end()) value = it->second;
    }
    if (value) {
      // Files are handed out as copies, so that a caller's Append does
      // not change what the next caller gets.
      nsCOMPtr<nsIFile> file = do_QueryInterface(value);
      if (file) {
        nsCOMPtr<nsIFile> copy;
        nsresult rv = file->Clone(getter_AddRefs(copy));
        if (NS_FAILED(rv)) return rv;
        return copy->QueryInterface(aIID, aResult);
      }
      return value->QueryInterface(aIID, aResult);
    }

    nsCOMPtr<nsIFile> binDirectory;
    nsCOMPtr<nsIDirectoryServiceProvider> provider;
    orvex::GetStartupLocations(getter_AddRefs(binDirectory), getter_AddRefs(provider));
    if (provider) {
      // The persistent answer is not used: nothing is stored in mValues, so the provider is asked
      // again at the next Get.
      PRBool persistent = PR_FALSE;
      nsCOMPtr<nsIFile> file;
      if (NS_SUCCEEDED(provider->GetFile(aProp, &persistent, getter_AddRefs(file))) && file) {
        return file->QueryInterface(aIID, aResult);
      }
    }

    const std::string key(aProp);
    std::string path;
    if (key == NS_ORVEX_CURRENT_PROCESS_DIR) {
      // A directory given at startup takes precedence over the executable's own, and is cloned so
      // that callers cannot change the shared object.
      if (binDirectory) {
        nsCOMPtr<nsIFile> copy;
        nsresult rv = binDirectory->Clone(getter_AddRefs(copy));
        if (NS_FAILED(rv)) return rv;
        return copy->QueryInterface(aIID, aResult);
      }
      nsresult rv = ExecutableDirectory(&path);
      if (NS_FAILED(rv)) return rv;
    } else if (key == NS_OS_TEMP_DIR) {
      // The temporary directory has a fallback, so a relative TMPDIR such as "tmp" yields "/tmp";
      // the home directory below has none and fails instead.
      if (!AbsoluteFromEnvironment("TMPDIR", &path)) path = "/tmp";
    } else if (key == NS_OS_HOME_DIR) {
      if (!AbsoluteFromEnvironment("HOME", &path)) return NS_ERROR_FAILURE;
    } else if (key == NS_OS_CURRENT_WORKING_DIR) {
      char buffer[PATH_MAX];
      if (!getcwd(buffer, sizeof(buffer))) return NS_ERROR_FAILURE;
      path = buffer;
    } else {
      return NS_ERROR_FAILURE;
    }
    return FileFor(path, aIID, aResult);
  }

  NS_IMETHOD Set(const char* aProp, nsISupports* aValue) override {
    if (!aProp || !aValue) return NS_ERROR_INVALID_ARG;
    // Declared before the guard and so destroyed after it: the replaced value's last release,
    // which may run foreign code, happens unlocked.
    nsCOMPtr<nsISupports> old;
    orvex::MutexLock guard(mLock);
    // For a new key this creates an empty slot, which makes old null; an existing key is
    // overwritten.
    nsCOMPtr<nsISupports>& slot = mValues[aProp];
    old = std::move(slot);
    slot = aValue;
    return NS_OK;
  }

  NS_IMETHOD Has(const char* aProp, PRBool* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    nsCOMPtr<nsISupports> value;
    *aResult = NS_SUCCEEDED(Get(aProp, NS_GET_IID(nsISupports), getter_AddRefs(value)))
                   ? PR_TRUE
                   : PR_FALSE;
    return NS_OK;
  }

  NS_IMETHOD Undefine(const char* aProp) override {
    if (!aProp) return NS_ERROR_INVALID_ARG;
    nsCOMPtr<nsISupports> old;
    orvex::MutexLock guard(mLock);
    auto it = mValues.find(aProp);
    // Only stored values can be removed. A built-in key that was never Set fails here, and one
    // that was goes back to its provider or built-in location.
    if (it == mValues.end()) return NS_ERROR_FAILURE;
    old = std::move(it->second);
    mValues.erase(it);
    return NS_OK;
  }

 private:
  ~nsDirectoryService() override = default;

  orvex::Mutex mLock;
  std::map<std::string, nsCOMPtr<nsISupports>> mValues GUARDED_BY(mLock);
};

NS_IMPL_THREADSAFE_ISUPPORTS1(nsDirectoryService, nsIProperties)

}  // namespace

nsresult nsDirectoryServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  return NS_ConstructComponent<nsDirectoryService>(aOuter, aIID, aResult);
}
