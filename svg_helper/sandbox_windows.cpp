// sandbox.h on Windows: the mitigation policies that only the process itself can set, on top of
// the job object and the restricted token its parent started it with.
#include <windows.h>

#include <string>

#include "svg_helper/sandbox.h"

namespace veskaro::svg_helper {
namespace {

// Sets one policy. A Windows too old to know it (ERROR_INVALID_PARAMETER) goes without, as Linux
// without Landlock does; any other failure throws.
template <typename Policy>
void set_policy(PROCESS_MITIGATION_POLICY which, const char* name, Policy policy) {
    if (!SetProcessMitigationPolicy(which, &policy, sizeof policy) &&
        GetLastError() != ERROR_INVALID_PARAMETER) {
        throw SandboxFailure(std::string("SetProcessMitigationPolicy ") + name + ": error " +
                             std::to_string(GetLastError()));
    }
}

}  // namespace

SandboxState enter_sandbox(const std::filesystem::path&, int) {
    // No DLL through the legacy extension points (AppInit_DLLs, window hooks, IMEs of old).
    PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extension_points{};
    extension_points.DisableExtensionPoints = 1;
    set_policy(ProcessExtensionPointDisablePolicy, "ExtensionPointDisable", extension_points);
    // No program image from the network, nor one of low integrity, which is what the helper could
    // write itself.
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY images{};
    images.NoRemoteImages = 1;
    images.NoLowMandatoryLabelImages = 1;
    set_policy(ProcessImageLoadPolicy, "ImageLoad", images);
    // A handle that is not one ends the helper instead of reaching whatever handle takes its
    // number next.
    PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY handles{};
    handles.RaiseExceptionOnInvalidHandleReference = 1;
    handles.HandleExceptionsPermanentlyEnabled = 1;
    set_policy(ProcessStrictHandleCheckPolicy, "StrictHandleCheck", handles);
    return {};
}

}  // namespace veskaro::svg_helper
