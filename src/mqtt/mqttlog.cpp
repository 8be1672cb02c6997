/*
 * Defines the logging category that MQTT warnings, such as keyring failures, go to.
 */
#include "mqtt/mqttlog.h"

Q_LOGGING_CATEGORY(lcMqtt, "nudora.mqtt")
