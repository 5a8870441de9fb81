# A lint test whose tool was not found when the tree was configured.
#   cmake -DMESSAGE=program -P missing_tool.cmake
message(FATAL_ERROR "${MESSAGE} was not found when this tree was configured: "
                    "run scripts/install.sh lint, then configure again")
