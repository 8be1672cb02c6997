# Build-time configuration. The values end up in one generated header
# (buildconfig.h); the application reads them from nowhere else.

set(NUDORA_SLACK_HOST "slack.com" CACHE STRING
    "Host (optionally host:port) of the Slack OAuth page and Web API")
set(NUDORA_SLACK_CLIENT_ID "" CACHE STRING
    "Slack OAuth client id: 12 digits, a full stop, 13 digits")
set(NUDORA_SLACK_CLIENT_SECRET "" CACHE STRING
    "Slack OAuth client secret: 32 lower-case hex characters")
option(NUDORA_PORTABLE
       "Keep settings.ini beside the executable (OFF: in the user's configuration folder)" ON)
set(NUDORA_SLACK_READ_SECONDS "30" CACHE STRING
    "Seconds between two reads of the Slack status while \"Follow Slack\" is on, 1 to 3600")
# The default key is fixed so that tokens stored by one build are read by the next.
set(NUDORA_CIPHER_KEY "0x4E75646F72614B31" CACHE STRING
    "64-bit key of the stored-token cipher, decimal or 0x-hex")

if(NOT NUDORA_SLACK_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR
    "NUDORA_SLACK_HOST must be a host name with an optional :port, got '${NUDORA_SLACK_HOST}'")
endif()
if(NOT NUDORA_SLACK_CLIENT_ID STREQUAL ""
   AND NOT NUDORA_SLACK_CLIENT_ID MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]\\.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR
    "NUDORA_SLACK_CLIENT_ID must be 12 digits, a full stop and 13 digits (for example 123456789012.1234567890123)")
endif()
if(NOT NUDORA_SLACK_CLIENT_SECRET STREQUAL ""
   AND NOT NUDORA_SLACK_CLIENT_SECRET MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "NUDORA_SLACK_CLIENT_SECRET must be 32 lower-case hex characters")
endif()
if(NOT NUDORA_SLACK_CLIENT_SECRET STREQUAL "")
  string(LENGTH "${NUDORA_SLACK_CLIENT_SECRET}" _nudora_secret_length)
  if(NOT _nudora_secret_length EQUAL 32)
    message(FATAL_ERROR "NUDORA_SLACK_CLIENT_SECRET must be 32 lower-case hex characters")
  endif()
endif()

if(NOT NUDORA_SLACK_READ_SECONDS MATCHES "^[1-9][0-9]*$"
   OR NUDORA_SLACK_READ_SECONDS LESS 1 OR NUDORA_SLACK_READ_SECONDS GREATER 3600)
  message(FATAL_ERROR
    "NUDORA_SLACK_READ_SECONDS must be a whole number from 1 to 3600, got '${NUDORA_SLACK_READ_SECONDS}'")
endif()

if(NUDORA_CIPHER_KEY MATCHES "^0[xX][0-9A-Fa-f]+$")
  string(LENGTH "${NUDORA_CIPHER_KEY}" _nudora_key_length)
  if(_nudora_key_length GREATER 18)
    message(FATAL_ERROR "NUDORA_CIPHER_KEY has more than 64 bits")
  endif()
elseif(NUDORA_CIPHER_KEY MATCHES "^[0-9]+$")
  string(LENGTH "${NUDORA_CIPHER_KEY}" _nudora_key_length)
  # 18446744073709551615 is the largest 64-bit value (20 digits).
  if(_nudora_key_length GREATER 20
     OR (_nudora_key_length EQUAL 20 AND NUDORA_CIPHER_KEY STRGREATER "18446744073709551615"))
    message(FATAL_ERROR "NUDORA_CIPHER_KEY has more than 64 bits")
  endif()
else()
  message(FATAL_ERROR "NUDORA_CIPHER_KEY must be a decimal or 0x-hex number, got '${NUDORA_CIPHER_KEY}'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/buildconfig.h.in
               ${CMAKE_BINARY_DIR}/generated/buildconfig.h @ONLY)
