#!/bin/sh
# Starts the sample application.
echo "Sample Application 1.0"
