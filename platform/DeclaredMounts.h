#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class Folder;

// The mount points the system declares: /etc/fstab (noauto and automount
// entries too), the mount and automount units systemd is given (not a
// distribution's own), and pam_mount's volumes (a FUSE or network home
// mounted at login). A folder one of them
// names that nothing is mounted on now is the empty mount point of a mount
// not there yet, which the file system alone cannot tell from an empty
// folder: nothing of Kestrova's is read from it or made in it. Only exact
// paths count; a declaration whose path is unclear is left out.
class DeclaredMounts {
public:
    // Where the declarations are read from.
    struct Sources {
        std::string fstab;
        std::vector<std::string> unitFolders;  // *.mount and *.automount files
        std::string pamMount;                  // pam_mount.conf.xml
        std::string user, home;                // whose volumes count, and what "~" is in them
    };
    static Sources system();
    // Reads `sources` instead of the system's from now on, in the whole
    // process; none goes back to the system's. For tests.
    static void use(std::optional<Sources> sources);

    // Each mount point declared now, with the file that declares it.
    using Points = std::map<std::string, std::string>;
    static std::shared_ptr<const Points> now();

    // The declared mount point at or above `path` that nothing is mounted on
    // now, as the kernel's cache tells, with the file declaring it; none
    // where there is no such one.
    static std::optional<std::pair<std::string, std::string>> emptyAtOrAbove(const std::string& path);
    // Whether `path` is declared and the open folder `folder` at it is not
    // a mount's root.
    static bool standsEmpty(const Points& declared, const std::string& path, const Folder& folder);

    // The formats, one source's text each.
    static std::vector<std::string> fromFstab(std::string_view text);
    static std::optional<std::string> fromUnit(std::string_view text);
    static std::vector<std::string> fromPamMount(std::string_view text, const std::string& user,
                                                 const std::string& home);
};

}  // namespace kestrova
