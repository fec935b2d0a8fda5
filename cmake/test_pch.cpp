// Nothing: the target exists to build the precompiled GoogleTest header the test programs share.
