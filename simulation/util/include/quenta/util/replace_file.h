#pragma once

// The one way the simulation replaces a file: write beside, verify, rename.
//
//     quenta::util::replace_file( target, ".nii.gz", []( const std::filesystem::path& beside ) {
//         write_everything_to( beside ); // throws on any failure
//     } );
//
// The writer fills a new file beside the target and throws when anything went wrong; only when
// it returns is the new file synced to disk and renamed over the target. On every failure the
// new file is removed and the target stays as it was.

#include <filesystem>
#include <functional>
#include <string_view>

namespace quenta::util
{

// `ending` is appended to the name of the new file, for writers whose format follows the name's
// ending (".nii.gz"). Failures of the replacement itself go through the failure habit.
void replace_file(const std::filesystem::path& target, std::string_view ending,
                  const std::function<void(const std::filesystem::path& beside)>& write);

} // namespace quenta::util
