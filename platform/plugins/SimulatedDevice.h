#pragma once
// A simulated phone: a folder holding what the operating system knows (installed packages and
// their install referrers), each app's data folder and the studio's device-wide shared folder.
//
// Layout under the device folder:
//   system/packages.json   installed packages with their store referrer
//   apps/<package>/        an app's private data folder
//   shared/com.vantor/     files the studio's plug-ins share between the studio's apps
// Threading: safe from any thread and from several processes on one folder: every read goes to
// the files, and every change is a locked read-modify-write followed by an atomic replace.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Plugins {

struct StudioApp {
    std::string shortId;
    std::string androidPackage;
    std::string iosScheme;
};

// The studio's titles as the sample content lists them.
const std::vector<StudioApp>& StudioApps();

class SimulatedDevice {
  public:
    static constexpr std::string_view kHubPackage = "com.vantor.plus";

    // Opens (or creates, with only the hub installed) the device in `dir`.
    explicit SimulatedDevice(std::filesystem::path dir);

    const std::filesystem::path& Dir() const { return m_dir; }
    std::filesystem::path SharedDir() const { return m_dir / "shared" / "com.vantor"; }
    std::filesystem::path AppDataDir(std::string_view package) const;

    std::vector<std::string> InstalledPackages() const;
    bool IsInstalled(std::string_view package) const;
    // Installs (or re-installs with a new referrer); false when the change could not be saved.
    bool Install(const std::string& package, const std::string& referrer = {});
    bool Uninstall(const std::string& package);
    // The store's install referrer of an installed package ("" when it has none).
    std::string InstallReferrer(std::string_view package) const;

  private:
    std::filesystem::path PackagesFile() const { return m_dir / "system" / "packages.json"; }

    std::filesystem::path m_dir;
};

}  // namespace Vantor::Plugins
