#!/bin/sh
# Starts the sample application.
echo "Sample Application 1.1"
echo "now with a second line"
