// The catalog environment ("PCatEnvironment"): a stand-in until it is built.
