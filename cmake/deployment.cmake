# Deployment settings, compiled into the app library and shared with the host. Production
# builds keep these placeholders until a real deployment supplies its values; tests and the
# demo build set their own.
include_guard(GLOBAL)

set(VAMU_SERVICE_HOST "api.vamunet.example" CACHE STRING "Host name of the service API")
set(VAMU_SERVICE_PINNED_ADDRESS "192.0.2.10" CACHE STRING "IPv4 address the service is also reached at")
set(VAMU_PROBE_204_URL "https://www.gstatic.com/generate_204" CACHE STRING "Probe that answers 204")
set(VAMU_PROBE_PAGE_URL "https://www.msftconnecttest.com/connecttest.txt" CACHE STRING "Probe page")
set(VAMU_PROBE_TRACE_URL "https://www.cloudflare.com/cdn-cgi/trace" CACHE STRING "Trace probe")
option(VAMU_PRODUCTION "A production build: no extra trusted authority" OFF)
set(VAMU_EXTRA_CA_FILE "" CACHE FILEPATH "Extra trusted certificate authority (non-production only)")
# Optional: the Ed25519 public key (64 hexadecimal digits) that signs the update manifest. Set,
# the update check also demands the manifest's detached signature; empty, it does not.
set(VAMU_UPDATE_MANIFEST_KEY "" CACHE STRING "Ed25519 public key of the update manifest, in hex")
if(VAMU_UPDATE_MANIFEST_KEY)
    string(LENGTH "${VAMU_UPDATE_MANIFEST_KEY}" manifest_key_length)
    if(NOT VAMU_UPDATE_MANIFEST_KEY MATCHES "^[0-9a-fA-F]+$" OR NOT manifest_key_length EQUAL 64)
        message(FATAL_ERROR "VAMU_UPDATE_MANIFEST_KEY must be 64 hexadecimal digits")
    endif()
endif()
if(VAMU_PRODUCTION AND VAMU_EXTRA_CA_FILE)
    message(FATAL_ERROR "A production build cannot trust an extra certificate authority")
endif()
